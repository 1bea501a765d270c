#include "integration/RunAndLog.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "editor/MainWindow.h"
#include "integration/RunPanel.h"
#include "integration/RunnerContract.h"
#include "platform/DocumentWindow.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

void ExecuteScript(MainWindow& window, Platform& platform, Prompter& prompter, RunPanel& runs) {
  // A cancelled Save As does not stop the run: the runner gets the list's selection.
  if (window.IsChanged()) window.Save();
  const QString script = window.SelectedScriptPath();
  const QString runner = RunnerPath(platform.ProgramFolder());
  const QFileInfo info(runner);
  if (!info.isFile() || !info.isExecutable() || runs.Start(runner, script) == nullptr) {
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
    // Without a desktop handler that works, the log shows in a window of the program's own.
    platform.OpenDocument(QUrl::fromLocalFile(log), [log, owner = QPointer<QWidget>(&window)] {
      if (owner) ShowDocumentWindow(log, false, owner);
    });
  } else {
    prompter.Message(QStringLiteral("No log available!"), MessageIcon::Information,
                     MessageButtons::Ok);
  }
}

void AddRunCommands(MainWindow& window, Platform& platform, Prompter& prompter) {
  auto* runs = new RunPanel(window, platform, prompter);
  // The Runs tabs lie beside the editor's Problems list, under the editor.
  if (auto* problems = window.findChild<QDockWidget*>(QStringLiteral("ProblemsDock"))) {
    window.tabifyDockWidget(problems, runs);
  }
  window.AddCloseCheck([runs] { return runs->MayClose(); });
  window.AddCommand(Command::Execute, [&window, &platform, &prompter, runs] {
    ExecuteScript(window, platform, prompter, *runs);
  });
  window.AddCommand(Command::ViewLog,
                    [&window, &platform, &prompter] { ViewLog(window, platform, prompter); });
}
