#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "integration/Launcher.h"
#include "platform/PlatformError.h"
#include "std/StubSlots.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kStub = QStringLiteral(VX_PROGRAM_FOLDER "/Vxstub.bin");

// Where `value` stands in the file after the slot start; -1 when it does not.
qsizetype SlotAt(const QByteArray& file, const QByteArray& value) {
  return file.indexOf(value, static_cast<qsizetype>(kLauncherSlotStart) + 1);
}

}  // namespace

TEST(Launcher, TheStubKeepsItsSlotsBehindTheStartAndTheBuildFillsThem) {
  const QByteArray stub = ReadBytes(kStub);
  ASSERT_FALSE(stub.isEmpty());
  const qsizetype script = SlotAt(stub, "ZXPath");
  const qsizetype runner = SlotAt(stub, "ZRPath");
  ASSERT_GT(script, 0);
  ASSERT_GT(runner, 0);
  EXPECT_GE(runner - script, static_cast<qsizetype>(kLauncherSlotRoom));

  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("entry.exe"));
  int steps = 0;
  BuildLauncher(kStub, target, QStringLiteral("\"/s/a b.ftp\""), QStringLiteral("/p/Vxexec.exe"),
                [&steps] { ++steps; });
  const QByteArray built = ReadBytes(target);
  ASSERT_EQ(built.size(), stub.size());
  EXPECT_EQ(SlotAt(built, "\"/s/a b.ftp\""), script);  // outer quotes of the path stripped once
  EXPECT_EQ(SlotAt(built, "\"/p/Vxexec.exe\""), runner);
  EXPECT_GE(steps,
            2 * static_cast<int>(script - static_cast<qsizetype>(kLauncherSlotStart)) / 1000 - 2);
  EXPECT_TRUE(QFileInfo(target).isExecutable());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("entry.exe")});
}

TEST(Launcher, AFailedBuildLeavesTheOldLauncherWholeAndNoTemporaryFile) {
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("entry.exe"));
  WriteBytes(target, "the old launcher");
  const struct {
    const char* what;
    QString stub;
    QString script;
    const char* named;
  } cases[] = {
      {"a missing stub", dir.filePath(QStringLiteral("none.bin")), QStringLiteral("/s/a.ftp"),
       "none.bin"},
      {"a path too long for its slot", kStub,
       QStringLiteral("/") + QString(static_cast<int>(kLauncherSlotRoom), QLatin1Char('x')),
       "ZXPath"},
  };
  for (const auto& c : cases) {
    try {
      BuildLauncher(c.stub, target, c.script, QStringLiteral("/p/Vxexec.exe"));
      ADD_FAILURE() << c.what << ": no error";
    } catch (const PlatformError& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.named))) << c.what << ": " << e.what();
    }
    EXPECT_EQ(ReadBytes(target), QByteArray("the old launcher")) << c.what;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("entry.exe")})
        << c.what;
  }
}

TEST(Launcher, AStubWithoutASlotIsRefused) {
  QTemporaryDir dir;
  const QString stub = dir.filePath(QStringLiteral("stub.bin"));
  WriteBytes(stub, QByteArray(static_cast<qsizetype>(kLauncherSlotStart) + 100, 'x') + "ZXPath" +
                       QByteArray(5000, '\0'));
  const QString target = dir.filePath(QStringLiteral("entry.exe"));
  EXPECT_THROW(BuildLauncher(stub, target, QStringLiteral("/s/a.ftp"), QStringLiteral("/r")),
               PlatformError);
  EXPECT_FALSE(QFileInfo::exists(target));
}

// A path that holds the other slot's marker is written into its own slot only, and the launcher
// runs the script it names with the runner it names.
TEST(Launcher, APathHoldingAMarkerFillsItsOwnSlotOnly) {
  QTemporaryDir dir;
  const QString runner = dir.filePath(QStringLiteral("ZXPath-runner"));
  WriteBytes(runner, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n");
  QFile::setPermissions(runner, QFile::permissions(runner) | QFileDevice::ExeOwner);
  const QString script = dir.filePath(QStringLiteral("ZRPath.ftp"));
  const QString target = dir.filePath(QStringLiteral("entry.exe"));
  BuildLauncher(kStub, target, script, runner);
  const QByteArray stub = ReadBytes(kStub);
  const QByteArray built = ReadBytes(target);
  EXPECT_EQ(SlotAt(built, '"' + QFile::encodeName(script) + '"'), SlotAt(stub, "ZXPath"));
  EXPECT_EQ(SlotAt(built, '"' + QFile::encodeName(runner) + '"'), SlotAt(stub, "ZRPath"));

  QProcess run;
  run.start(target, {QStringLiteral("file one")});
  ASSERT_TRUE(run.waitForFinished(10000));
  EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  EXPECT_EQ(ReadBytes(runner + QStringLiteral(".out")),
            "--notify\n" + QFile::encodeName(script) + "\nfile one\n");
}
