#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <tuple>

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
  // In the script's argument "%" and "$" are doubled; in the working folder only "%".
  EXPECT_TRUE(text.contains(QStringLiteral("50%% $$off"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nWorkingDirectory=") +
                            QFileInfo(script).absolutePath() + QLatin1Char('\n')))
      << text.toStdString();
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
  EXPECT_FALSE(QFile::exists(service));
  EXPECT_FALSE(folder.Remove(written.unit));
}

// Scripts and runners in folders named as a user or an attacker may name them: the units are
// written so that systemd reads them as meant (its check finds the runner where it lies), or
// refused with a reason before anything is written.
TEST(Schedules, HostileNamesAreWrittenAsSystemdReadsThemOrRefused) {
  const struct {
    const char* name;
    bool script;  // a script there can be scheduled
    bool runner;  // a runner there can be scheduled
  } cases[] = {
      {"with blank", true, true},
      {"a \"quote\"", true, false},
      {"it's", true, false},
      {"back\\slash", true, false},
      {"50% %n", true, true},
      {"$HOME", true, true},
      {"d$x$$", true, true},
      {"back`id`", true, true},
      {"[1]", true, true},
      {"{a}*?!", true, true},
      {"\xe2\x80\xae"
       "rtl",
       true, true},
      {"caf\xc3\xa9", true, true},
      {"semi;colon", true, true},
      {"cr\r\nlf", false, false},
      {"cr\r", false, false},
      {"lf\n", false, false},
      {"tab\t", false, false},
      {"lat\xef\xbf\xbd", false, false},
      {"ends blank ", false, true},
      {"ends\\", false, false},
  };
  const QString verify = Tool("systemd-analyze");
  const QString plainRunner = QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8(c.name));
    const QString runner = folder + QStringLiteral("/Vxexec.exe");
    const QString script = folder + QStringLiteral("/job.ftp");
    // The runner is a real program where it lies, so that systemd's check finds it or not.
    if (QDir().mkpath(folder)) {
      QFile::copy(plainRunner, runner);
      WriteBytes(script, "connect\r\n");
    }
    const ScheduleFolder units(dir.filePath(QStringLiteral("units")));
    for (const auto& [scriptPath, runnerPath, ok] :
         {std::tuple(script, plainRunner, c.script),
          std::tuple(dir.filePath(QStringLiteral("j.ftp")), runner, c.runner)}) {
      const QString problem = ScheduleProblem(scriptPath, runnerPath, QStringLiteral("daily"));
      if (!ok) {
        EXPECT_FALSE(problem.isEmpty())
            << scriptPath.toStdString() << " " << runnerPath.toStdString();
        EXPECT_THROW(units.Write(scriptPath, runnerPath, {}), PlatformError);
        EXPECT_TRUE(QDir(units.Folder()).entryList(QDir::Files).isEmpty());
        continue;
      }
      EXPECT_EQ(problem.toStdString(), "");
      const Schedule written = units.Write(scriptPath, runnerPath, {});
      const QString service =
          units.Folder() + QLatin1Char('/') + written.unit + QStringLiteral(".service");
      const QString timer =
          units.Folder() + QLatin1Char('/') + written.unit + QStringLiteral(".timer");
      const QString text = QString::fromUtf8(ReadBytes(service));
      // The program's path is quoted with only "%" doubled: systemd expands no variable there.
      QString program = runnerPath;
      EXPECT_TRUE(text.contains(QStringLiteral("\nExecStart=\"") +
                                program.replace(QLatin1Char('%'), QStringLiteral("%%")) +
                                QStringLiteral("\" --retry 3 \"")))
          << text.toStdString();
      EXPECT_EQ(text.count(QLatin1Char('\n')), 8) << text.toStdString();
      if (!verify.isEmpty()) {
        const auto [code, said] =
            Ask(verify, {QStringLiteral("--man=no"), QStringLiteral("verify"), service, timer});
        EXPECT_EQ(code, 0) << said.toStdString() << "\n" << text.toStdString();
      }
      ASSERT_EQ(units.List().size(), 1u);
      EXPECT_EQ(units.List()[0].scriptPath, scriptPath);
      units.Remove(written.unit);
    }
  }
}

// ScheduleFolder::Write itself refuses a value that would end a line of the unit, whoever calls
// it; so does the calendar check, with or without systemd's own tool.
TEST(Schedules, EveryControlCharacterIsRefusedInEveryValue) {
  QTemporaryDir dir;
  const ScheduleFolder folder(dir.filePath(QStringLiteral("units")));
  const QString runner = QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe");
  const QString script = dir.filePath(QStringLiteral("job.ftp"));
  const char* const calendars[] = {"daily\r[Service]\rExecStartPre=/bin/rm x",
                                   "daily\nx",
                                   "daily\r\nx",
                                   "da\tily",
                                   "daily\x7f",
                                   "daily\\",
                                   "  "};
  for (const char* calendar : calendars) {
    const ScheduleWhen when{ScheduleWhen::Kind::Calendar, {}, 1, QString::fromUtf8(calendar)};
    EXPECT_THROW(folder.Write(script, runner, when), PlatformError) << calendar;
    EXPECT_FALSE(CalendarProblem(QString::fromUtf8(calendar)).isEmpty()) << calendar;
  }
  EXPECT_THROW(
      folder.Write(dir.filePath(QStringLiteral("a\nExecStartPre=/bin/rm x.ftp")), runner, {}),
      PlatformError);
  EXPECT_THROW(folder.Write(script, QStringLiteral("Vxexec.exe"), {}), PlatformError);
  EXPECT_FALSE(QFileInfo::exists(folder.Folder()));

  // Without systemd-analyze only the characters of calendar expressions pass.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(dir.path()));
  EXPECT_EQ(CalendarProblem(QStringLiteral("Mon..Fri *-*-* 08:00:00")).toStdString(), "");
  EXPECT_EQ(CalendarProblem(QStringLiteral("daily")).toStdString(), "");
  for (const char* bad : {"daily\r", "daily\n", "a;b", "a\"b", "%n", "$x", "daily\\"}) {
    EXPECT_FALSE(CalendarProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
  }
  qputenv("PATH", path);
}
