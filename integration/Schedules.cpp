#include "integration/Schedules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "platform/DesktopEntry.h"
#include "platform/PlatformError.h"
#include "platform/SaveFile.h"

namespace {

constexpr QLatin1String kPrefix("vornex-run-");
constexpr QLatin1String kScriptKey("X-Vornex-Script=");

// "%" starts a specifier in every value systemd reads here, the program's path included.
QString Specifiers(QString text) { return text.replace(QLatin1Char('%'), QStringLiteral("%%")); }

// Our own key, which systemd passes over: escaped so that List reads it back.
QString ScriptKeyValue(const QString& path) {
  return Specifiers(QString(path).replace(QLatin1Char('\\'), QStringLiteral("\\\\")));
}

// Description= is shown as it stands; only a backslash at its end would join the next line to it.
QString DescriptionValue(const QString& text) {
  QString value = Specifiers(text);
  if (value.endsWith(QLatin1Char('\\'))) value += QLatin1Char('\\');
  return value;
}

// ExecStart='s program: unquoted by systemd, its specifiers expanded, but never its variables
// ("$$" would stay "$$"). ScheduleProblem has refused what it cannot hold.
QString ExecProgram(const QString& path) {
  return QLatin1Char('"') + Specifiers(path) + QLatin1Char('"');
}

// An argument of ExecStart=: in double quotes with C escapes, "$" doubled (a variable otherwise).
QString ExecArgument(const QString& argument) {
  QString quoted = argument;
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  quoted = Specifiers(quoted);
  quoted.replace(QLatin1Char('$'), QStringLiteral("$$"));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A unit file is lines: a control character ends one (a carriage return too) or is refused.
bool HasControl(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127 || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029) return true;
  }
  return false;
}

QString Shown(QString text) {
  for (QChar& c : text) {
    if (c.unicode() < 32 || c.unicode() == 127) c = QChar(0x2400 + (c.unicode() & 0x1f));
  }
  return text;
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
  if (HasControl(expression)) return QStringLiteral("one line only, without control characters");
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  if (tool.isEmpty()) {
    // Without systemd's own check, only the characters of its calendar syntax pass.
    for (const QChar c : expression) {
      if (!(c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u" *:.,~/+-").contains(c)))) {
        return QStringLiteral("\"%1\" is no part of a calendar expression").arg(c);
      }
    }
    return {};
  }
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

QString ScheduleProblem(const QString& scriptPath, const QString& runnerPath,
                        const QString& calendar) {
  const struct {
    const char* what;
    const QString& value;
  } values[] = {{"The script", scriptPath}, {"The runner", runnerPath}, {"The calendar", calendar}};
  for (const auto& v : values) {
    if (HasControl(v.value)) {
      return QStringLiteral("%1 \"%2\" holds a control character; a schedule cannot name it.")
          .arg(QLatin1String(v.what), Shown(v.value));
    }
    if (HoldsLostBytes(v.value)) {
      return QStringLiteral(
                 "%1 \"%2\" is named in bytes that are not UTF-8; a schedule cannot "
                 "name it.")
          .arg(QLatin1String(v.what), v.value);
    }
  }
  if (!QFileInfo(runnerPath).isAbsolute()) {
    return QStringLiteral("The runner \"%1\" is not named by a full path.").arg(runnerPath);
  }
  // systemd refuses to start a program whose path holds these.
  for (const QChar c : QStringView(u"\"'\\")) {
    if (runnerPath.contains(c)) {
      return QStringLiteral(
                 "The runner \"%1\" lies in a folder whose name holds %2, which systemd does not "
                 "start a program from.\n\nPlease install the program in another folder.")
          .arg(runnerPath, c);
    }
  }
  // WorkingDirectory= is read as it stands: blanks around it are dropped, and a backslash at the
  // end joins the next line to it.
  const QString folder = QFileInfo(scriptPath).absolutePath();
  if (folder != folder.trimmed() || folder.endsWith(QLatin1Char('\\'))) {
    return QStringLiteral(
               "The folder \"%1\" ends in a blank or a backslash; a schedule cannot "
               "name it.\n\nPlease rename it.")
        .arg(folder);
  }
  if (calendar.trimmed().isEmpty() || calendar.endsWith(QLatin1Char('\\'))) {
    return QStringLiteral("\"%1\" is no calendar expression.").arg(calendar);
  }
  return {};
}

QString ScheduleServiceText(const QString& scriptPath, const QString& runnerPath, int retries) {
  const QString script = QFileInfo(scriptPath).absoluteFilePath();
  return QStringLiteral(
             "[Unit]\n"
             "Description=Vornex script %1\n"
             "%2%3\n"
             "\n"
             "[Service]\n"
             "Type=oneshot\n"
             "WorkingDirectory=%4\n"
             "ExecStart=%5 --retry %6 %7\n")
      .arg(DescriptionValue(QFileInfo(script).fileName()), kScriptKey, ScriptKeyValue(script),
           Specifiers(QFileInfo(script).absolutePath()), ExecProgram(runnerPath))
      .arg(retries)
      .arg(ExecArgument(script));
}

QString ScheduleTimerText(const QString& scriptPath, const QString& calendar) {
  const QString script = QFileInfo(scriptPath).absoluteFilePath();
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
      .arg(DescriptionValue(QFileInfo(script).fileName()), kScriptKey, ScriptKeyValue(script),
           Specifiers(calendar));
}

Schedule ScheduleFolder::Write(const QString& scriptPath, const QString& runnerPath,
                               const ScheduleWhen& when, int retries) const {
  const QString calendar = CalendarExpression(when);
  if (const QString problem = ScheduleProblem(scriptPath, runnerPath, calendar);
      !problem.isEmpty()) {
    throw PlatformError(problem);
  }
  const QString script = QFileInfo(scriptPath).absoluteFilePath();
  const QString unit = ScheduleUnitName(script);
  const QDir dir(m_folder);
  SaveFileWhole(dir.filePath(unit + QStringLiteral(".service")),
                ScheduleServiceText(script, runnerPath, retries).toUtf8());
  SaveFileWhole(dir.filePath(unit + QStringLiteral(".timer")),
                ScheduleTimerText(script, calendar).toUtf8());
  return {unit, script, calendar};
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
