#include "integration/Schedules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "platform/PlatformError.h"
#include "platform/SaveFile.h"

namespace {

constexpr QLatin1String kPrefix("vornex-run-");
constexpr QLatin1String kScriptKey("X-Vornex-Script=");

// A unit file's value: "%" is a specifier there, "\" an escape.
QString UnitValue(QString text) {
  text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  text.replace(QLatin1Char('%'), QStringLiteral("%%"));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// One argument of ExecStart=, quoted as systemd reads it: "$" would expand a variable.
QString ExecArgument(const QString& argument) {
  QString quoted = UnitValue(argument);
  quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  quoted.replace(QLatin1Char('$'), QStringLiteral("$$"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Run(const QString& program, const QStringList& arguments, int* code = nullptr,
            int waitMs = 30000) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(5000)) {
    if (code) *code = -1;
    return QStringLiteral("%1 cannot be started").arg(program);
  }
  if (!process.waitForFinished(waitMs)) {
    process.kill();
    process.waitForFinished(1000);
    if (code) *code = -1;
    return QStringLiteral("%1 did not answer").arg(program);
  }
  if (code) *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return QString::fromLocal8Bit(process.readAll()).trimmed();
}

}  // namespace

QString CalendarExpression(const ScheduleWhen& when) {
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  const QString time = when.time.toString(QStringLiteral("HH:mm:00"));
  switch (when.kind) {
    case ScheduleWhen::Kind::Daily:
      return QStringLiteral("*-*-* ") + time;
    case ScheduleWhen::Kind::Hourly:
      return QStringLiteral("*-*-* *:00:00");
    case ScheduleWhen::Kind::Weekly:
      return QLatin1String(kDays[std::clamp(when.weekday, 1, 7) - 1]) + QStringLiteral(" *-*-* ") +
             time;
    case ScheduleWhen::Kind::Calendar:
      return when.expression.trimmed();
  }
  return {};
}

QString CalendarProblem(const QString& expression) {
  if (expression.trimmed().isEmpty()) return QStringLiteral("no calendar expression");
  if (expression.contains(QLatin1Char('\n'))) return QStringLiteral("one line only");
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  if (tool.isEmpty()) return {};
  int code = 0;
  const QString said = Run(tool, {QStringLiteral("calendar"), expression}, &code);
  return code == 0 ? QString() : said;
}

QString SystemdEscapePath(const QString& path) {
  QString trimmed = QDir::cleanPath(path);
  while (trimmed.startsWith(QLatin1Char('/'))) trimmed.remove(0, 1);
  if (trimmed.isEmpty()) return QStringLiteral("-");
  QString out;
  const QByteArray bytes = trimmed.toUtf8();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == ':' || c == '_' || (c == '.' && i > 0);
    if (c == '/') {
      out += QLatin1Char('-');
    } else if (plain) {
      out += QLatin1Char(c);
    } else {
      out += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'));
    }
  }
  return out;
}

QString ScheduleUnitName(const QString& scriptPath) {
  return kPrefix + SystemdEscapePath(QFileInfo(scriptPath).absoluteFilePath());
}

QString ScheduleServiceText(const QString& scriptPath, const QString& runnerPath, int retries) {
  return QStringLiteral(
             "[Unit]\n"
             "Description=Vornex script %1\n"
             "%2%3\n"
             "\n"
             "[Service]\n"
             "Type=oneshot\n"
             "WorkingDirectory=%4\n"
             "ExecStart=%5 --retry %6 %7\n")
      .arg(UnitValue(QFileInfo(scriptPath).fileName()), kScriptKey, UnitValue(scriptPath),
           UnitValue(QFileInfo(scriptPath).absolutePath()), ExecArgument(runnerPath))
      .arg(retries)
      .arg(ExecArgument(scriptPath));
}

QString ScheduleTimerText(const QString& scriptPath, const QString& calendar) {
  return QStringLiteral(
             "[Unit]\n"
             "Description=Schedule of the Vornex script %1\n"
             "%2%3\n"
             "\n"
             "[Timer]\n"
             "OnCalendar=%4\n"
             "Persistent=true\n"
             "\n"
             "[Install]\n"
             "WantedBy=timers.target\n")
      .arg(UnitValue(QFileInfo(scriptPath).fileName()), kScriptKey, UnitValue(scriptPath),
           UnitValue(calendar));
}

Schedule ScheduleFolder::Write(const QString& scriptPath, const QString& runnerPath,
                               const ScheduleWhen& when, int retries) const {
  // A unit file is lines: a path with a line break or another control character cannot be one
  // of its values as it is.
  for (const QString& path : {scriptPath, runnerPath}) {
    for (const QChar c : path) {
      if (c.unicode() < 32 || c.unicode() == 127) {
        throw PlatformError(
            QStringLiteral("\"%1\" holds a control character; a schedule cannot name it.")
                .arg(QString(path).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
      }
    }
  }
  const QString unit = ScheduleUnitName(scriptPath);
  const QString calendar = CalendarExpression(when);
  const QDir dir(m_folder);
  SaveFileWhole(dir.filePath(unit + QStringLiteral(".service")),
                ScheduleServiceText(scriptPath, runnerPath, retries).toUtf8());
  SaveFileWhole(dir.filePath(unit + QStringLiteral(".timer")),
                ScheduleTimerText(scriptPath, calendar).toUtf8());
  return {unit, scriptPath, calendar};
}

std::vector<Schedule> ScheduleFolder::List() const {
  std::vector<Schedule> found;
  const QDir dir(m_folder);
  for (const QString& name :
       dir.entryList({kPrefix + QStringLiteral("*.timer")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly)) continue;
    Schedule s{name.chopped(6), {}, {}};
    for (const QString& line : QString::fromUtf8(file.read(64 << 10)).split(QLatin1Char('\n'))) {
      if (line.startsWith(kScriptKey)) {
        s.scriptPath =
            line.mid(kScriptKey.size()).replace(QStringLiteral("%%"), QStringLiteral("%"));
        s.scriptPath.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
      }
      if (line.startsWith(QLatin1String("OnCalendar="))) {
        s.calendar = line.mid(11).replace(QStringLiteral("%%"), QStringLiteral("%"));
      }
    }
    found.push_back(std::move(s));
  }
  return found;
}

bool ScheduleFolder::Remove(const QString& unit) const {
  const QDir dir(m_folder);
  const bool timer = QFile::remove(dir.filePath(unit + QStringLiteral(".timer")));
  const bool service = QFile::remove(dir.filePath(unit + QStringLiteral(".service")));
  return timer || service;
}

bool UserManagerRuns() {
  const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  if (systemctl.isEmpty()) return false;
  int code = 0;
  // Asked as the dialog opens, on the window's thread: a manager that does not answer at once
  // counts as none.
  const QString state =
      Run(systemctl, {QStringLiteral("--user"), QStringLiteral("is-system-running")}, &code, 3000);
  // "running" or "degraded" both manage units; "offline" and a failed connection do not.
  return state == QLatin1String("running") || state == QLatin1String("degraded") ||
         state == QLatin1String("starting");
}

QString EnableTimer(const QString& unit) {
  const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  int code = 0;
  Run(systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")}, &code);
  const QString said = Run(systemctl,
                           {QStringLiteral("--user"), QStringLiteral("enable"),
                            QStringLiteral("--now"), unit + QStringLiteral(".timer")},
                           &code);
  return code == 0 ? QString() : said;
}

QString DisableTimer(const QString& unit) {
  const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
  int code = 0;
  const QString said = Run(systemctl,
                           {QStringLiteral("--user"), QStringLiteral("disable"),
                            QStringLiteral("--now"), unit + QStringLiteral(".timer")},
                           &code);
  Run(systemctl, {QStringLiteral("--user"), QStringLiteral("daemon-reload")});
  return code == 0 ? QString() : said;
}
