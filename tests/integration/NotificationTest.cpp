// Runs that nobody watches end in a desktop notification: a stand-in notification service
// (python3-dbusmock's notification daemon) on a private session bus records what it is sent.
// Run under its own D-Bus session (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include "integration/Launcher.h"
#include "integration/StandaloneBuilder.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kProgramFolder = QStringLiteral(VX_PROGRAM_FOLDER "/");

class NotificationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    m_log = m_dir.filePath(QStringLiteral("notifications.log"));
    m_service.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon"), QStringLiteral("-l"), m_log});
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
  void TearDown() override {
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

  QString Script(const char* name, const QByteArray& text) {
    const QString path = m_dir.filePath(QLatin1String(name));
    WriteBytes(path, text);
    return path;
  }

  QTemporaryDir m_dir;
  QString m_log;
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

// A script's name is text, never markup, for a service that reads markup in the body.
TEST_F(NotificationTest, AScriptNameIsShownAsTextNotMarkup) {
  const QString script = Script("a<b>&x.ftp", "MESSAGE \"x\"\r\n");
  EXPECT_EQ(
      Run(kProgramFolder + QStringLiteral("Vxexec.exe"), {QStringLiteral("--notify"), script}), 0);
  const QStringList seen = Notifications();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_TRUE(seen[0].contains(QLatin1String("a&lt;b&gt;&amp;x.History.Txt")))
      << seen[0].toStdString();
  EXPECT_FALSE(seen[0].contains(QLatin1String("a<b>&x.History.Txt")));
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
