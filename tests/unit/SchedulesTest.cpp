#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "integration/Schedules.h"
#include "platform/PlatformError.h"
#include "tests/support/TestFiles.h"

namespace {

QString Tool(const char* name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// What a systemd tool says, and whether it was content.
std::pair<int, QString> Ask(const QString& tool, const QStringList& arguments) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(tool, arguments);
  p.waitForFinished(30000);
  return {p.exitCode(), QString::fromLocal8Bit(p.readAll()).trimmed()};
}

}  // namespace

TEST(Schedules, EveryKindOfWhenIsACalendarSystemdTakes) {
  const struct {
    ScheduleWhen when;
    const char* calendar;
  } cases[] = {
      {{ScheduleWhen::Kind::Daily, QTime(6, 5), 1, {}}, "*-*-* 06:05:00"},
      {{ScheduleWhen::Kind::Hourly, {}, 1, {}}, "*-*-* *:00:00"},
      {{ScheduleWhen::Kind::Weekly, QTime(23, 30), 5, {}}, "Fri *-*-* 23:30:00"},
      {{ScheduleWhen::Kind::Calendar, {}, 1, QStringLiteral("  Mon..Fri 08:00 ")},
       "Mon..Fri 08:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CalendarExpression(c.when).toStdString(), c.calendar);
    EXPECT_EQ(CalendarProblem(CalendarExpression(c.when)).toStdString(), "") << c.calendar;
  }
  if (!Tool("systemd-analyze").isEmpty()) {
    EXPECT_FALSE(CalendarProblem(QStringLiteral("every full moon")).isEmpty());
  }
  EXPECT_FALSE(CalendarProblem(QString()).isEmpty());
}

TEST(Schedules, UnitNamesAreEscapedAsSystemdEscapesThem) {
  const QStringList paths = {QStringLiteral("/s/job.ftp"),
                             QStringLiteral("/home/u/My Scripts/job \u00e4.ftp"),
                             QStringLiteral("/tmp/.x/-a b"), QStringLiteral("/a/b%c$d\\e.ftp")};
  const QString tool = Tool("systemd-escape");
  for (const QString& path : paths) {
    const QString ours = SystemdEscapePath(path);
    EXPECT_FALSE(ours.contains(QLatin1Char('/')));
    if (!tool.isEmpty()) {
      EXPECT_EQ(ours.toStdString(),
                Ask(tool, {QStringLiteral("--path"), path}).second.toStdString());
    }
  }
}

// The files as systemd reads them, for a script whose name holds blanks, "%", "$" and a letter
// beyond ASCII; listed and removed again.
TEST(Schedules, TheUnitsPassSystemdsCheckAndAreListedAndRemoved) {
  QTemporaryDir dir;
  const QString script = dir.filePath(QStringLiteral("My Scripts/50% $off \u00e9t\u00e9.ftp"));
  QDir().mkpath(QFileInfo(script).absolutePath());
  WriteBytes(script, "connect\r\n");
  const ScheduleFolder folder(dir.filePath(QStringLiteral("systemd/user")));
  const QString runner = QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe");
  const Schedule written =
      folder.Write(script, runner, {ScheduleWhen::Kind::Weekly, QTime(7, 15), 1, {}});
  const QString service =
      folder.Folder() + QLatin1Char('/') + written.unit + QStringLiteral(".service");
  const QString timer =
      folder.Folder() + QLatin1Char('/') + written.unit + QStringLiteral(".timer");
  ASSERT_TRUE(QFile::exists(service));
  ASSERT_TRUE(QFile::exists(timer));
  const QString text = QString::fromUtf8(ReadBytes(service));
  EXPECT_TRUE(
      text.contains(QStringLiteral("ExecStart=\"") + runner + QStringLiteral("\" --retry 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("50%% $$off"))) << text.toStdString();
  if (const QString verify = Tool("systemd-analyze"); !verify.isEmpty()) {
    const auto [code, said] = Ask(verify, {QStringLiteral("verify"), service, timer});
    EXPECT_EQ(code, 0) << said.toStdString();
  }

  const std::vector<Schedule> listed = folder.List();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].unit, written.unit);
  EXPECT_EQ(listed[0].scriptPath, script);
  EXPECT_EQ(listed[0].calendar, QStringLiteral("Mon *-*-* 07:15:00"));
  // Writing again replaces, never adds.
  folder.Write(script, runner, {ScheduleWhen::Kind::Hourly, {}, 1, {}});
  ASSERT_EQ(folder.List().size(), 1u);
  EXPECT_EQ(folder.List()[0].calendar, QStringLiteral("*-*-* *:00:00"));
  EXPECT_TRUE(folder.Remove(written.unit));
  EXPECT_TRUE(folder.List().empty());
  // A path with a line break would make lines of its own in the unit: it is refused.
  EXPECT_THROW(
      folder.Write(dir.filePath(QStringLiteral("a\nExecStartPre=/bin/rm x.ftp")), runner, {}),
      PlatformError);
  EXPECT_TRUE(folder.List().empty());
  EXPECT_FALSE(QFile::exists(service));
  EXPECT_FALSE(folder.Remove(written.unit));
}
