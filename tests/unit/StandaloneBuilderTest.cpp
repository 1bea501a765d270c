#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include "integration/MarkerSlot.h"
#include "integration/StandaloneBuilder.h"
#include "platform/PlatformError.h"
#include "std/StubSlots.h"
#include "tests/support/TestFiles.h"

namespace {

using namespace std::string_literals;

const QString kStub = QStringLiteral(VX_PROGRAM_FOLDER "/Vxsolo.bin");

// A small stub: ten bytes of lead, a path slot of 20 bytes, then `count` line slots of 12 bytes
// ("ZST", a byte 1, zeros).
constexpr std::size_t kLines = 30;  // where the line slots begin
std::string SmallStub(int count) {
  std::string stub = std::string(10, '.') + "ZXPath" + std::string(14, '\0');
  for (int i = 0; i < count; ++i) stub += "ZST\1"s + std::string(8, '\0');
  return stub;
}

// The bytes of line slot `k`.
std::string Slot(const std::string& bytes, int k) {
  return bytes.substr(kLines + 12 * static_cast<std::size_t>(k), 12);
}

}  // namespace

TEST(PrepareScript, FillsTheSlotsInOrderWithZerosUpToSeven) {
  const std::string stub = SmallStub(4);
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> expected;  // the slots after the build, from the first
  } cases[] = {
      {"the empty editor", {}, {"; Top\0\0"s + "\0\0\0\0\0"s, "ZST\1"s + std::string(8, '\0')}},
      {"a short line and an empty one",
       {"get", ""},
       {"; Top\0\0"s + std::string(5, '\0'), "get\0\0\0\0"s + std::string(5, '\0'),
        std::string(12, '\0'), "ZST\1"s + std::string(8, '\0')}},
      {"a line of 7 bytes or more, written whole",
       {"connect", "binary!!"},
       {"; Top\0\0"s + std::string(5, '\0'), "connect"s + std::string(5, '\0'),
        "binary!!"s + std::string(4, '\0')}},
      {"a line that fills its slot up to the next marker",
       {std::string(12, 'y'), "z"},
       {"; Top\0\0"s + std::string(5, '\0'), std::string(12, 'y'),
        "z\0\0\0\0\0\0"s + std::string(5, '\0')}},
      // "ZST" inside a text is behind the scan's start: the next slot is the stub's own.
      {"a line holding ZST",
       {"ZSTZST", "x"},
       {"; Top\0\0"s + std::string(5, '\0'), "ZSTZST\0"s + std::string(5, '\0'),
        "x\0\0\0\0\0\0"s + std::string(5, '\0')}},
  };
  for (const auto& c : cases) {
    std::string bytes = stub;
    const ExtraFileKinds kinds = PrepareScript(bytes, c.lines, kLines - 1);
    EXPECT_FALSE(kinds.Any()) << c.what;
    ASSERT_EQ(bytes.size(), stub.size()) << c.what;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_EQ(Slot(bytes, static_cast<int>(k)), c.expected[k]) << c.what << ", slot " << k;
    }
    EXPECT_EQ(bytes.substr(0, kLines), stub.substr(0, kLines)) << c.what;  // the path untouched
  }
}

TEST(PrepareScript, RefusesWhatDoesNotFitAndChangesNothing) {
  const std::string stub = SmallStub(3);
  const struct {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"too few slots", {"a", "b", "c"}},
      {"a line longer than its slot", {std::string(13, 'x')}},
      {"the last line reaching past the end", {"a", "b", std::string(13, 'x')}},
  };
  for (const auto& c : cases) {
    std::string bytes = stub;
    EXPECT_THROW(PrepareScript(bytes, c.lines, kLines - 1), std::runtime_error) << c.what;
    EXPECT_EQ(bytes, stub) << c.what;
  }
}

TEST(PrepareScript, APathWrittenBeforeIsNeverTakenForASlot) {
  std::string bytes = SmallStub(2);
  const std::string path = "\"/ZST/x\"";
  const std::size_t end = FillMarkerSlot(bytes, "ZXPath", 0, path, 20, "stub");
  ASSERT_EQ(end, 10 + path.size());
  PrepareScript(bytes, {"get"}, end - 1);
  EXPECT_EQ(bytes.substr(10, path.size()), path);
  EXPECT_EQ(Slot(bytes, 0), "; Top\0\0"s + std::string(5, '\0'));
  EXPECT_EQ(Slot(bytes, 1), "get\0\0\0\0"s + std::string(5, '\0'));
}

TEST(PrepareScript, PasswordsAreWrittenScrambled) {
  std::string bytes = "ZST\1"s + std::string(60, '\0') + "ZST\1"s + std::string(60, '\0') +
                      "ZST\1"s + std::string(60, '\0');
  PrepareScript(bytes, {"Password=\"secret\""}, 0);  // the byte at the start is not examined
  EXPECT_EQ(bytes.substr(0, 4), "ZST\1"s);
  EXPECT_EQ(bytes.find("secret"), std::string::npos);
  EXPECT_NE(bytes.find("; Top"), std::string::npos);
  EXPECT_NE(bytes.find("Password="), std::string::npos);
}

TEST(PrepareScript, TheKindsOfTheLines) {
  const struct {
    std::vector<std::string> lines;
    ExtraFileKinds kinds;
  } cases[] = {
      {{"  dial  "}, {true, false, false, false}},
      {{"DIAL ; now"}, {}},
      {{"#include \"common.ftp\""}, {false, true, false, false}},
      {{"#INCLUDE"}, {}},
      {{"encryptfile a b", "DECRYPTFILE x"}, {false, false, true, false}},
      {{"ENCRYPTFILE"}, {}},
      {{"unzip a"}, {false, false, false, true}},
      {{"ZIPPASSWORD x"}, {false, false, false, true}},
      {{"\tzipx"}, {false, false, false, true}},
      {{"DIALUP"}, {}},
      {{"ENCRYPTFILE\tx", "DECRYPTFILEX a"}, {}},
      {{"#include\t\"a\""}, {}},
      {{"connect", "; dial"}, {}},
  };
  for (const auto& c : cases) {
    ExtraFileKinds kinds;
    for (const std::string& line : c.lines) AddExtraFileKinds(line, kinds);
    EXPECT_EQ(kinds.dial, c.kinds.dial) << c.lines[0];
    EXPECT_EQ(kinds.include, c.kinds.include) << c.lines[0];
    EXPECT_EQ(kinds.encryption, c.kinds.encryption) << c.lines[0];
    EXPECT_EQ(kinds.zip, c.kinds.zip) << c.lines[0];
  }
}

TEST(ExtraFilesNotice, EachSectionAsWrittenAndNoneForNone) {
  const QString folder = QStringLiteral("/opt/vornex/");
  const QString dial = QStringLiteral(
      "\n\n!! Your script contained the \"DIAL\" command. Because of this\nthe machine that runs "
      "the "
      ".EXE file needs pppd and the script's dial-up\nentry (its peer file in /etc/ppp/peers), as "
      "this one has them.");
  const QString include = QStringLiteral(
      "\n\n!! Please be aware that you script contains a #INCLUDE statement\nwhich points to a "
      "file or files that also need to be ditributed \nalong with the .EXE file!");
  const QString encryption = QStringLiteral(
      "\n\n!! Please note that your script uses ENCRYPTION/DECRYPTION methods!\nThe runner does "
      "not carry them out: the .EXE file stops at such a line\nwith a script error (exit code 2) "
      "until it is taken out.");
  const QString zip = QStringLiteral(
      "\n\n!! Please note that your script uses ZIP/UNZIP methods!\nThe runner does not carry them "
      "out: the .EXE file stops at such a line\nwith a script error (exit code 2) until it is "
      "taken out.");
  const QString runner = QStringLiteral(
      "\n\n!! The .EXE file runs its script with the runner\n\n         \"/opt/vornex/Vxexec.exe\""
      "\n\nand needs it at that place on every machine it is copied to.");
  const QString head = QStringLiteral("Please note:");
  EXPECT_EQ(ExtraFilesNotice({}, folder), QString());
  EXPECT_EQ(ExtraFilesNotice({true, false, false, false}, folder), head + dial + runner);
  EXPECT_EQ(ExtraFilesNotice({false, true, false, false}, folder), head + include + runner);
  EXPECT_EQ(ExtraFilesNotice({false, false, true, false}, folder), head + encryption + runner);
  EXPECT_EQ(ExtraFilesNotice({false, false, false, true}, folder), head + zip + runner);
  EXPECT_EQ(ExtraFilesNotice({true, true, true, true}, folder),
            head + dial + include + encryption + zip + runner);
  // No section names a file that no build has.
  for (const char* name : {"Vxconn.avi", "Vxcode32.exe", "Zipdll.dll"}) {
    EXPECT_FALSE(ExtraFilesNotice({true, true, true, true}, folder).contains(QLatin1String(name)));
  }
}

// The real stub, run through a stand-in runner that records its arguments and the script it
// was given.
TEST(BuildStandalone, TheProgramRunsItsLinesThroughTheRunnerAndLeavesNothing) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("scripts"));
  const QString runner = dir.filePath(QStringLiteral("Vxexec.exe"));
  WriteBytes(runner,
             "#!/bin/sh\nd=$(dirname \"$0\")\nprintf '%s\\n' \"$@\" > \"$d/arguments\"\n"
             "cat \"$8\" > \"$d/script\"\nexit 3\n");
  QFile::setPermissions(runner, QFile::permissions(runner) | QFileDevice::ExeOwner);
  const QString script = dir.filePath(QStringLiteral("scripts/job.ftp"));
  const QString target = dir.filePath(QStringLiteral("job.exe"));
  const QStringList lines = {QStringLiteral("connect"), QString(), QStringLiteral("get a"),
                             QStringLiteral("Password=\"pw\"")};
  const ExtraFileKinds kinds = BuildStandalone(kStub, target, script, runner, lines);
  EXPECT_FALSE(kinds.Any());
  // Owner-only, as it carries the passwords: also where a world-readable program was before.
  for (int build = 0; build < 2; ++build) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    BuildStandalone(kStub, target, script, runner, lines);
  }
  EXPECT_EQ(ReadBytes(target).size(), ReadBytes(kStub).size());
  EXPECT_FALSE(ReadBytes(target).contains("\"pw\""));

  QProcess run;
  run.start(target, {QStringLiteral("/x/a b.txt"), QStringLiteral("$(id)")});
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 3);  // the runner's
  const QStringList arguments =
      QString::fromUtf8(ReadBytes(dir.filePath(QStringLiteral("arguments")))).split('\n');
  ASSERT_EQ(arguments.size(), 11);  // ten, and the empty rest after the last line end
  // The log beside the program, which the run is named after; the script's folder to work in;
  // the lines through a descriptor, never a file.
  EXPECT_EQ(
      arguments.mid(0, 7),
      (QStringList{QStringLiteral("--notify"), QStringLiteral("--log"),
                   dir.filePath(QStringLiteral("job.History.Txt")), QStringLiteral("--as"), target,
                   QStringLiteral("--folder"), dir.filePath(QStringLiteral("scripts"))}));
  EXPECT_TRUE(arguments[7].startsWith(QLatin1String("/proc/self/fd/")))
      << arguments[7].toStdString();
  EXPECT_EQ(arguments[8], QStringLiteral("/x/a b.txt"));
  EXPECT_EQ(arguments[9], QStringLiteral("$(id)"));
  const QByteArray written = ReadBytes(dir.filePath(QStringLiteral("script")));
  EXPECT_TRUE(written.startsWith("connect\r\n\r\nget a\r\nPassword="));
  EXPECT_FALSE(written.contains("\"pw\""));  // scrambled, as a saved script is
  EXPECT_EQ(written.count("\r\n"), 4);
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("scripts")))
                  .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A stop signal to the program alone reaches the runner, which stops; the program waits and
// exits with its code. Killed outright, the program still stops the runner.
TEST(BuildStandalone, StopSignalsReachTheRunner) {
  QTemporaryDir dir;
  const QString runner = dir.filePath(QStringLiteral("Vxexec.exe"));
  WriteBytes(runner,
             "#!/bin/sh\nd=$(dirname \"$0\")\n"
             "for s in INT TERM HUP; do trap \"echo $s > '$d/got'; exit 5\" $s; done\n"
             ": > \"$d/started\"\nwhile :; do sleep 0.05; done\n");
  QFile::setPermissions(runner, QFile::permissions(runner) | QFileDevice::ExeOwner);
  const QString target = dir.filePath(QStringLiteral("job.exe"));
  BuildStandalone(kStub, target, dir.filePath(QStringLiteral("job.ftp")), runner,
                  {QStringLiteral("connect")});
  const struct {
    int signal;
    const char* got;
  } cases[] = {{SIGINT, "INT\n"}, {SIGTERM, "TERM\n"}, {SIGHUP, "HUP\n"}, {SIGKILL, "TERM\n"}};
  for (const auto& c : cases) {
    QFile::remove(dir.filePath(QStringLiteral("got")));
    QFile::remove(dir.filePath(QStringLiteral("started")));
    QProcess run;
    run.start(target, {});
    ASSERT_TRUE(run.waitForStarted());
    for (int i = 0; i < 400 && !QFileInfo::exists(dir.filePath(QStringLiteral("started"))); ++i) {
      ::usleep(25000);
    }
    ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("started")))) << c.signal;
    ::kill(static_cast<pid_t>(run.processId()), c.signal);
    ASSERT_TRUE(run.waitForFinished(10000)) << c.signal;
    if (c.signal != SIGKILL) {
      EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << c.signal;
      EXPECT_EQ(run.exitCode(), 5) << c.signal;
    }
    for (int i = 0; i < 400 && !QFileInfo::exists(dir.filePath(QStringLiteral("got"))); ++i) {
      ::usleep(25000);
    }
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("got"))), QByteArray(c.got)) << c.signal;
  }
}

// A program cut short anywhere in its slot block (everything but the first 2 % of a release
// build: the machine code before it cannot check itself) refuses to run, with its own exit code
// and a message.
TEST(BuildStandalone, ACutProgramRefusesToRun) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("job.exe"));
  BuildStandalone(kStub, target, dir.filePath(QStringLiteral("job.ftp")),
                  dir.filePath(QStringLiteral("Vxexec.exe")), {QStringLiteral("connect")});
  const QByteArray whole = ReadBytes(target);
  // Where the block begins: the footer's last 8 bytes, least significant first.
  qsizetype block = 0;
  for (int i = 7; i >= 0; --i) {
    block = block << 8 | static_cast<unsigned char>(whole[whole.size() - 8 + i]);
  }
  ASSERT_GT(block, static_cast<qsizetype>(kSoloSlotStart));
  const double blockShare = static_cast<double>(block) / static_cast<double>(whole.size());
  for (const double share : {0.0, 0.1, 0.5, 0.9, 0.999}) {
    const qsizetype at =
        block + static_cast<qsizetype>(static_cast<double>(whole.size() - block) * share);
    const QString cut = dir.filePath(QStringLiteral("cut.exe"));
    WriteBytes(cut, whole.left(at));
    QFile::setPermissions(cut, QFile::permissions(target));
    QProcess run;
    run.start(cut, {});
    ASSERT_TRUE(run.waitForFinished(10000)) << share;
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << share;
    EXPECT_EQ(run.exitCode(), kSoloDamagedExit) << share;
    EXPECT_TRUE(run.readAllStandardError().contains("damaged or incomplete")) << share;
  }
  // Also before the block, behind the program's image, as far as there is room (a release build
  // has all but its first 2 % there).
  if (blockShare > 0.02) {
    const QString cut = dir.filePath(QStringLiteral("cut.exe"));
    WriteBytes(cut, whole.left(block - 1));
    QProcess run;
    QFile::setPermissions(cut, QFile::permissions(target));
    run.start(cut, {});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), kSoloDamagedExit);
  }
}

TEST(BuildStandalone, ARefusedBuildLeavesTheOldFileWholeAndNothingBehind) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("job.exe"));
  WriteBytes(target, "the old program");
  const QStringList tooMany(static_cast<int>(kSoloLineSlots), QStringLiteral("connect"));
  const struct {
    const char* what;
    QString stub;
    QStringList lines;
  } cases[] = {
      {"more lines than slots", kStub, tooMany},
      {"a line longer than its slot",
       kStub,
       {QString(static_cast<int>(kSoloLineRoom) + 1, QLatin1Char('x'))}},
      {"a character the code page cannot hold", kStub, {QStringLiteral("get \u4e2d")}},
      {"a NUL byte", kStub, {QStringLiteral("get a") + QChar(0)}},
      {"a missing stub", dir.filePath(QStringLiteral("none.bin")), {QStringLiteral("connect")}},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(BuildStandalone(c.stub, target, QStringLiteral("/s/job.ftp"), QStringLiteral("/r"),
                                 c.lines),
                 PlatformError)
        << c.what;
    EXPECT_EQ(ReadBytes(target), QByteArray("the old program")) << c.what;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("job.exe")})
        << c.what;
  }
  // As many lines as there are slots fit.
  const QStringList most(static_cast<int>(kSoloLineSlots) - 1, QStringLiteral("connect"));
  EXPECT_NO_THROW(
      BuildStandalone(kStub, target, QStringLiteral("/s/job.ftp"), QStringLiteral("/r"), most));
}

TEST(BuildStandalone, AControlCharacterIsNamedByItsLine) {
  QTemporaryDir dir;
  const QStringList lines = {QStringLiteral("connect"), QString(), QString(),
                             QStringLiteral("get ") + QChar(1), QStringLiteral("quit")};
  try {
    BuildStandalone(kStub, dir.filePath(QStringLiteral("job.exe")), QStringLiteral("/s/job.ftp"),
                    QStringLiteral("/r"), lines);
    ADD_FAILURE() << "built";
  } catch (const PlatformError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Line 4 of the script"))) << e.what();
  }
}
