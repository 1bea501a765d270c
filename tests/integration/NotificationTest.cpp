// Runs that nobody watches end in a desktop notification: a stand-in notification service
// (python3-dbusmock's notification daemon) on a private session bus records what it is sent.
// Run under its own D-Bus session (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/FileTypeRegistration.h"
#include "integration/Launcher.h"
#include "integration/StandaloneBuilder.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TestFiles.h"

extern char** environ;

namespace {

const QString kProgramFolder = QStringLiteral(VX_PROGRAM_FOLDER "/");

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    StartService({});
  }
  void TearDown() override { StopService(); }

  // Starts the service, with the capabilities it claims when they are given (the template's own
  // list otherwise, which has body-markup), recording to a log of its own.
  void StartService(const QString& capabilities) {
    m_log = m_dir.filePath(QStringLiteral("notifications-%1.log").arg(++m_services));
    QStringList arguments = {QStringLiteral("-m"),         QStringLiteral("dbusmock"),
                             QStringLiteral("--template"), QStringLiteral("notification_daemon"),
                             QStringLiteral("-l"),         m_log};
    if (!capabilities.isEmpty()) {
      arguments << QStringLiteral("-p")
                << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
    }
    m_service.start(QStringLiteral("/usr/bin/python3"), arguments);
    ASSERT_TRUE(m_service.waitForStarted());
    // Up once it answers on the bus.
    for (int i = 0; i < 200; ++i) {
      if (QProcess::execute(
              QStringLiteral("dbus-send"),
              {QStringLiteral("--session"), QStringLiteral("--print-reply"),
               QStringLiteral("--dest=org.freedesktop.Notifications"),
               QStringLiteral("/org/freedesktop/Notifications"),
               QStringLiteral("org.freedesktop.Notifications.GetServerInformation")}) == 0) {
        return;
      }
      QThread::msleep(50);
    }
    FAIL() << "the stand-in notification service did not come up";
  }
  void StopService() {
    m_service.kill();
    m_service.waitForFinished();
  }

  // The Notify calls the service has received so far.
  QStringList Notifications() const {
    // Each call is logged as a line beginning with its time; a body's line breaks continue it.
    QStringList calls;
    const QRegularExpression start(QStringLiteral("^[0-9]+\\.[0-9]+ "));
    for (const QString& line : QString::fromUtf8(ReadBytes(m_log)).split(QLatin1Char('\n'))) {
      if (start.match(line).hasMatch()) {
        calls << line;
      } else if (!calls.isEmpty()) {
        calls.last() += QLatin1Char('\n') + line;
      }
    }
    calls.removeIf([](const QString& call) { return !call.contains(QLatin1String(" Notify ")); });
    return calls;
  }

  // Runs a program to its end; its exit code.
  static int Run(const QString& program, const QStringList& arguments = {}) {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(program, arguments);
    if (!run.waitForFinished(30000)) return -1;
    return run.exitCode();
  }

  // Runs a program from arguments as bytes, to its end; its exit code.
  static int RunBytes(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  QString Script(const char* name, const QByteArray& text) {
    const QString path = m_dir.filePath(QLatin1String(name));
    WriteBytes(path, text);
    return path;
  }

  QTemporaryDir m_dir;
  QString m_log;
  int m_services = 0;
  QProcess m_service;
};

TEST_F(NotificationTest, SendToRunsTellHowTheyEnded) {
  const QString launcher = m_dir.filePath(QStringLiteral("entry.exe"));
  const QString runner = kProgramFolder + QStringLiteral("Vxexec.exe");
  const struct {
    const char* script;
    QByteArray text;
    int code;
    const char* summary;
    const char* body;
  } cases[] = {
      {"fine.ftp", "MESSAGE \"all good\"\r\n", 0, "\"fine.ftp: done\"",
       "every command succeeded (exit code 0)."},
      {"refused.ftp", "HOST=\"127.0.0.1\"\r\nPORT=1\r\nTIMEOUT=5\r\nCONNECT\r\n", 3,
       "\"refused.ftp: failed\"", "connecting or logging in failed (exit code 3)."},
  };
  for (const auto& c : cases) {
    BuildLauncher(kProgramFolder + QStringLiteral("Vxstub.bin"), launcher, Script(c.script, c.text),
                  runner);
    EXPECT_EQ(Run(launcher, {QStringLiteral("/tmp/some file")}), c.code) << c.script;
  }
  // A launcher whose script went away.
  BuildLauncher(kProgramFolder + QStringLiteral("Vxstub.bin"), launcher,
                m_dir.filePath(QStringLiteral("gone.ftp")), runner);
  EXPECT_EQ(Run(launcher), 4);
  // And one whose runner went away.
  BuildLauncher(kProgramFolder + QStringLiteral("Vxstub.bin"), launcher,
                Script("fine.ftp", "MESSAGE \"x\"\r\n"),
                m_dir.filePath(QStringLiteral("no-runner")));
  EXPECT_EQ(Run(launcher), 127);

  const QStringList seen = Notifications();
  ASSERT_EQ(seen.size(), 4) << seen.join(QLatin1Char('\n')).toStdString();
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(seen[i].contains(QLatin1String(cases[i].summary))) << seen[i].toStdString();
    EXPECT_TRUE(seen[i].contains(QLatin1String(cases[i].body))) << seen[i].toStdString();
    EXPECT_TRUE(seen[i].contains(QStringLiteral("Log: ") + m_dir.path())) << seen[i].toStdString();
  }
  EXPECT_TRUE(seen[2].contains(QLatin1String("\"gone.ftp: not run\""))) << seen[2].toStdString();
  EXPECT_TRUE(seen[2].contains(QLatin1String("add it to the Send-To menu again")));
  EXPECT_TRUE(seen[3].contains(QLatin1String("\"fine.ftp: not run\""))) << seen[3].toStdString();
  EXPECT_TRUE(seen[3].contains(QLatin1String("cannot be started")));
}

// A script opened from the desktop, with the file type the editor registers, ends in a
// notification too: GLib's `gio open` starts the opener, which asks the runner for one.
TEST_F(NotificationTest, AScriptOpenedFromTheDesktopTellsHowItEnded) {
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (gio.isEmpty()) GTEST_SKIP() << "gio is missing";
  FakePlatform platform;
  platform.PlaceIn(m_dir.filePath(QStringLiteral("desktop")));
  platform.programFolder = kProgramFolder;  // the real runner
  FakePrompter prompter;
  prompter.answers = {MessageAnswer::Yes};
  RegisterScriptFileType(platform, prompter);
  ASSERT_EQ(platform.fileTypes.size(), 1);

  const QString script = Script("opened.ftp", "MESSAGE \"x\"\r\n");
  QProcess open;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), platform.dataHome);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), platform.configHome);
  open.setProcessEnvironment(env);
  open.setProcessChannelMode(QProcess::MergedChannels);
  open.start(gio, {QStringLiteral("open"), script});
  ASSERT_TRUE(open.waitForFinished(30000));
  EXPECT_EQ(open.exitCode(), 0) << open.readAll().toStdString();
  // gio returns once the runner has started; the notification follows the run's end.
  QStringList seen;
  for (int i = 0; i < 200 && (seen = Notifications()).isEmpty(); ++i) QThread::msleep(50);
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains(QLatin1String("\"opened.ftp: done\""))) << seen[0].toStdString();
  EXPECT_TRUE(seen[0].contains(QLatin1String("opened.History.Txt"))) << seen[0].toStdString();
}

TEST_F(NotificationTest, AStandaloneProgramTellsItsEndUnderItsOwnName) {
  const QString program = m_dir.filePath(QStringLiteral("nightly.exe"));
  BuildStandalone(kProgramFolder + QStringLiteral("Vxsolo.bin"), program,
                  m_dir.filePath(QStringLiteral("nightly.ftp")),
                  kProgramFolder + QStringLiteral("Vxexec.exe"), {QStringLiteral("MESSAGE \"x\"")});
  EXPECT_EQ(Run(program), 0);
  const QStringList seen = Notifications();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains(QLatin1String("\"nightly.exe: done\""))) << seen[0].toStdString();
  EXPECT_TRUE(seen[0].contains(QLatin1String("nightly.History.Txt")));
}

// Any byte may stand in a file name, and D-Bus takes UTF-8 alone: a Latin-1 name reaches the
// service with U+FFFD in place of its byte, and the run ends with its own exit code, from the
// runner on a script and from a standalone program that was given such a name.
TEST_F(NotificationTest, ALatin1NameKeepsTheRunsOwnExitCode) {
  // "café" in Latin-1: names as bytes, which no QString holds (QProcess and QFile would turn the
  // byte into U+FFFD on the way).
  const std::string folder = QFile::encodeName(m_dir.path()).toStdString();
  const std::string runner = QFile::encodeName(kProgramFolder).toStdString() + "Vxexec.exe";
  const std::string script = folder + "/caf\xE9.ftp";
  const std::string program = folder + "/caf\xE9.exe";
  const struct {
    const char* text;
    int code;
    const char* end;
  } cases[] = {
      {"MESSAGE \"x\"", 0, "done"},
      {"LOCAL-DELETE \"no-such-file\"", 1, "failed"},
  };
  int sent = 0;
  for (const auto& c : cases) {
    std::FILE* file = std::fopen(script.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "%s\r\n", c.text);
    std::fclose(file);
    EXPECT_EQ(RunBytes({runner, "--notify", script}), c.code) << c.text;
    const QString built = m_dir.filePath(QStringLiteral("built.exe"));
    BuildStandalone(kProgramFolder + QStringLiteral("Vxsolo.bin"), built,
                    m_dir.filePath(QStringLiteral("s.ftp")), QFile::decodeName(runner.c_str()),
                    {QString::fromLatin1(c.text)});
    ASSERT_EQ(std::rename(QFile::encodeName(built).constData(), program.c_str()), 0);
    EXPECT_EQ(RunBytes({program}), c.code) << c.text;
    sent += 2;
    const QStringList seen = Notifications();
    ASSERT_EQ(seen.size(), sent) << seen.join(QLatin1Char('\n')).toStdString();
    for (const QString& end :
         {QStringLiteral("\"caf\uFFFD.ftp: %1\""), QStringLiteral("\"caf\uFFFD.exe: %1\"")}) {
      const QString& notice = seen[sent - (end.contains(QLatin1String(".ftp")) ? 2 : 1)];
      EXPECT_TRUE(notice.contains(end.arg(QLatin1String(c.end)))) << notice.toStdString();
      EXPECT_TRUE(notice.contains(QStringLiteral("/caf\uFFFD.History.Txt")))
          << notice.toStdString();
    }
  }
  // The stub's own notice, for a runner that is not there, goes the same way.
  const QString built = m_dir.filePath(QStringLiteral("built.exe"));
  BuildStandalone(kProgramFolder + QStringLiteral("Vxsolo.bin"), built,
                  m_dir.filePath(QStringLiteral("s.ftp")), m_dir.filePath(QStringLiteral("none")),
                  {QStringLiteral("MESSAGE \"x\"")});
  ASSERT_EQ(std::rename(QFile::encodeName(built).constData(), program.c_str()), 0);
  EXPECT_EQ(RunBytes({program}), 127);
  const QStringList seen = Notifications();
  ASSERT_EQ(seen.size(), sent + 1) << seen.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(seen.last().contains(QStringLiteral("\"caf\uFFFD.exe: not run\"")))
      << seen.last().toStdString();
}

// Names are text, never markup: a service that reads markup in the body (body-markup) gets "&",
// "<" and ">" as entities, from the runner and from both stubs (whose runner is not there); one
// that does not gets them as they are.
TEST_F(NotificationTest, NamesReachTheServiceAsTextNotMarkup) {
  const QString folder = m_dir.filePath(QStringLiteral("<a href=x>&y"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString script = folder + QStringLiteral("/s.ftp");
  WriteBytes(script, "MESSAGE \"x\"\r\n");
  const QString runner = kProgramFolder + QStringLiteral("Vxexec.exe");
  const QString missingRunner = folder + QStringLiteral("/Vxexec.exe");
  const QString launcher = m_dir.filePath(QStringLiteral("entry.exe"));
  BuildLauncher(kProgramFolder + QStringLiteral("Vxstub.bin"), launcher, script, missingRunner);
  const QString program = m_dir.filePath(QStringLiteral("nightly.exe"));
  BuildStandalone(kProgramFolder + QStringLiteral("Vxsolo.bin"), program, script, missingRunner,
                  {QStringLiteral("MESSAGE \"x\"")});
  const struct {
    const char* capabilities;  // empty: the template's own, with body-markup
    const char* shown;
  } servers[] = {
      {"", "&lt;a href=x&gt;&amp;y"},
      {"body actions", "<a href=x>&y"},
  };
  for (const auto& server : servers) {
    if (*server.capabilities != '\0') {
      StopService();
      StartService(QLatin1String(server.capabilities));
    }
    EXPECT_EQ(Run(runner, {QStringLiteral("--notify"), script}), 0);
    EXPECT_EQ(Run(launcher), 127);
    EXPECT_EQ(Run(program), 127);
    const QStringList seen = Notifications();
    ASSERT_EQ(seen.size(), 3) << seen.join(QLatin1Char('\n')).toStdString();
    const QString shown = QLatin1String(server.shown);
    const QString other =
        QLatin1String(servers[0].shown == server.shown ? servers[1].shown : servers[0].shown);
    const char* from[] = {"the runner", "the launcher", "the standalone program"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(seen[i].contains(shown + QLatin1Char('/')))
          << from[i] << ": " << seen[i].toStdString();
      EXPECT_FALSE(seen[i].contains(other)) << from[i] << ": " << seen[i].toStdString();
    }
    EXPECT_TRUE(seen[0].contains(QLatin1String("/s.History.Txt"))) << seen[0].toStdString();
    EXPECT_TRUE(seen[1].contains(QLatin1String("/Vxexec.exe cannot be started")))
        << seen[1].toStdString();
    EXPECT_TRUE(seen[2].contains(QLatin1String("/Vxexec.exe cannot be started")))
        << seen[2].toStdString();
  }
}

// Without a session bus the run is as it always was.
TEST_F(NotificationTest, NoBusChangesNothing) {
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("none")));
  run.setProcessEnvironment(env);
  run.start(kProgramFolder + QStringLiteral("Vxexec.exe"),
            {QStringLiteral("--notify"), Script("quiet.ftp", "MESSAGE \"x\"\r\n")});
  ASSERT_TRUE(run.waitForFinished(30000));
  EXPECT_EQ(run.exitCode(), 0);
  EXPECT_TRUE(Notifications().isEmpty());
}

}  // namespace
