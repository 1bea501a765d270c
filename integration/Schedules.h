#pragma once

#include <QString>
#include <QTime>
#include <optional>
#include <vector>

// Runs of a script on a schedule, by the scheduler the desktop already runs: a systemd user
// service and timer in the user's systemd folder ($XDG_CONFIG_HOME/systemd/user), running the
// runner on the script with --retry, logging beside the script as every run does.

struct ScheduleWhen {
  enum class Kind { Daily, Hourly, Weekly, Calendar };
  Kind kind = Kind::Daily;
  QTime time{7, 0};    // daily and weekly
  int weekday = 1;     // weekly: 1 Monday ... 7 Sunday
  QString expression;  // a calendar expression of systemd's own
};

// The timer's OnCalendar= value.
QString CalendarExpression(const ScheduleWhen& when);
// Why systemd would not take the expression (its own words), or empty when it would; checked
// with `systemd-analyze calendar` where that exists, else only the characters of systemd's
// calendar syntax pass. A control character is refused either way.
QString CalendarProblem(const QString& expression);

// A path as `systemd-escape --path` writes it, for a unit's name.
QString SystemdEscapePath(const QString& path);
// The units' name for a script, without ".service" or ".timer".
QString ScheduleUnitName(const QString& scriptPath);

// Why the units cannot be written for these values, or empty when they can: a control character
// in any of them (a line break or carriage return would end a line of the unit), a path that is
// not UTF-8, a runner path that is not absolute or holds a quote or a backslash (systemd refuses
// to start such a program), a script folder that ends in a blank or a backslash (the working
// folder's value is read as it stands), an empty calendar.
QString ScheduleProblem(const QString& scriptPath, const QString& runnerPath,
                        const QString& calendar);

// The unit texts, each value as systemd reads its key: ExecStart='s program in quotes with its
// "%" doubled, its arguments in quotes with C escapes and "$" doubled; WorkingDirectory= as it
// stands with "%" doubled.
QString ScheduleServiceText(const QString& scriptPath, const QString& runnerPath, int retries);
QString ScheduleTimerText(const QString& scriptPath, const QString& calendar);

struct Schedule {
  QString unit;  // the name without its suffix
  QString scriptPath;
  QString calendar;
};

class ScheduleFolder {
 public:
  explicit ScheduleFolder(QString folder) : m_folder(std::move(folder)) {}
  const QString& Folder() const { return m_folder; }

  // Writes the service and the timer of the script, replacing those it had. Throws
  // PlatformError with ScheduleProblem's reason before anything is written, or naming the file
  // that could not be written.
  Schedule Write(const QString& scriptPath, const QString& runnerPath, const ScheduleWhen& when,
                 int retries = 3) const;
  // The schedules written here, by unit name.
  std::vector<Schedule> List() const;
  // Removes a schedule's two files; false when they were not there.
  bool Remove(const QString& unit) const;

 private:
  QString m_folder;
};

// The user's service manager: whether one runs for this session, and asking it to take up or
// drop a timer. Each returns systemctl's complaint, or empty when it did as asked.
bool UserManagerRuns();
QString EnableTimer(const QString& unit);
QString DisableTimer(const QString& unit);
