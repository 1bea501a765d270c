#include "integration/ScheduleCommand.h"

#include <QDir>
#include <QFileInfo>

#include "editor/MainWindow.h"
#include "integration/ScheduleDialog.h"
#include "integration/Schedules.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

void ScheduleScript(MainWindow& window, Platform& platform, Prompter& prompter) {
  const QString script = window.ScriptPath();
  if (script.trimmed().isEmpty()) return;
  const ScheduleFolder folder(QDir(platform.ConfigHome()).filePath(QStringLiteral("systemd/user")));
  const bool manager = UserManagerRuns();
  ScheduleDialog dialog([&folder] { return folder.List(); },
                        [&folder, &prompter, manager](const QString& unit) {
                          if (manager) {
                            if (const QString said = DisableTimer(unit); !said.isEmpty()) {
                              prompter.Message(said, MessageIcon::Error, MessageButtons::Ok);
                            }
                          }
                          folder.Remove(unit);
                        },
                        &window);
  dialog.SetScript(script);
  if (dialog.exec() != QDialog::Accepted) return;
  const ScheduleWhen when = dialog.When();
  const QString calendar = CalendarExpression(when);
  if (const QString problem = CalendarProblem(calendar); !problem.isEmpty()) {
    prompter.Message(QStringLiteral("systemd does not take the calendar expression \"%1\":\n\n%2")
                         .arg(calendar, problem),
                     MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  const QString runner = platform.ProgramFolder() + QStringLiteral("Vxexec.exe");
  if (const QString problem = ScheduleProblem(script, runner, calendar); !problem.isEmpty()) {
    prompter.Message(problem, MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  const Schedule written = folder.Write(script, runner, when);
  const QString timer = written.unit + QStringLiteral(".timer");
  if (!manager) {
    prompter.Message(
        QStringLiteral("The schedule of %1 is written (%2), but no user service manager runs in "
                       "this session to take it up.\n\nIn a session that has one, start it with:\n"
                       "      systemctl --user daemon-reload\n"
                       "      systemctl --user enable --now '%3'")
            .arg(QFileInfo(script).fileName(), calendar, timer),
        MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  if (const QString said = EnableTimer(written.unit); !said.isEmpty()) {
    prompter.Message(
        QStringLiteral("The schedule is written, but systemd did not take it up:\n\n") + said,
        MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  prompter.Message(QStringLiteral("%1 runs on schedule: %2 (timer %3).")
                       .arg(QFileInfo(script).fileName(), calendar, timer),
                   MessageIcon::Information, MessageButtons::Ok);
}

}  // namespace

void AddScheduleCommand(MainWindow& window, Platform& platform, Prompter& prompter) {
  window.AddCommand(Command::Schedule, [&window, &platform, &prompter] {
    ScheduleScript(window, platform, prompter);
  });
}
