#include "integration/RunAndLog.h"

#include <QFileInfo>
#include <QUrl>

#include "editor/MainWindow.h"
#include "integration/RunnerContract.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

void ExecuteScript(MainWindow& window, Platform& platform, Prompter& prompter) {
  // A cancelled Save As does not stop the run: the runner gets the list's selection.
  if (window.IsChanged()) window.Save();
  const QString script = window.SelectedScriptPath();
  const QString runner = RunnerPath(platform.ProgramFolder());
  const QFileInfo info(runner);
  if (!info.isFile() || !info.isExecutable() ||
      !platform.StartDetached(runner, RunArguments(script))) {
    prompter.Message(QStringLiteral("The script runner could not be started:\n\n%1\n\nPlease check "
                                    "that this program exists and may be executed.")
                         .arg(runner),
                     MessageIcon::Error, MessageButtons::Ok);
  }
}

void ViewLog(MainWindow& window, Platform& platform, Prompter& prompter) {
  const QString script = window.SelectedScriptPath();
  if (script.isEmpty()) return;
  const QString log = LogNameOf(script);
  if (QFileInfo::exists(log)) {
    platform.OpenDocument(QUrl::fromLocalFile(log));
  } else {
    prompter.Message(QStringLiteral("No log available!"), MessageIcon::Information,
                     MessageButtons::Ok);
  }
}

void AddRunCommands(MainWindow& window, Platform& platform, Prompter& prompter) {
  window.AddCommand({"RxSpeedButton3", "Performtheselectedscript1"},
                    [&window, &platform, &prompter] { ExecuteScript(window, platform, prompter); });
  window.AddCommand({"RxSpeedButton5", "ViewlogofcurrentScript1"},
                    [&window, &platform, &prompter] { ViewLog(window, platform, prompter); });
}
