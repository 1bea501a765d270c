#include "integration/RunAndLog.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileInfo>
#include <QToolButton>
#include <QUrl>

#include "editor/FileListBox.h"
#include "editor/ScriptingEditorF.h"
#include "integration/RunnerContract.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

void RxSpeedButton3Click(TScriptingEditor& editor, Platform& platform, Prompter& prompter) {
  // A cancelled Save As does not stop the run: the runner gets the list's selection.
  if (editor.Changed) editor.SaveBtnClick();
  const QString script = editor.List()->SelectedPath();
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

void RxSpeedButton5Click(TScriptingEditor& editor, Platform& platform, Prompter& prompter) {
  const QString script = editor.List()->SelectedPath();
  if (script.isEmpty()) return;
  const QString log = LogNameOf(script);
  if (QFileInfo::exists(log)) {
    platform.OpenDocument(QUrl::fromLocalFile(log));
  } else {
    prompter.Message(QStringLiteral("No log available!"), MessageIcon::Information,
                     MessageButtons::Ok);
  }
}

void InstallRunCommands(TScriptingEditor& editor, Platform& platform, Prompter& prompter) {
  auto execute = [&editor, &platform, &prompter] {
    editor.RunCommand([&] { RxSpeedButton3Click(editor, platform, prompter); });
  };
  auto viewLog = [&editor, &platform, &prompter] {
    editor.RunCommand([&] { RxSpeedButton5Click(editor, platform, prompter); });
  };
  QObject::connect(editor.RxSpeedButton[3], &QAbstractButton::clicked, &editor, execute);
  QObject::connect(editor.RxSpeedButton[5], &QAbstractButton::clicked, &editor, viewLog);
  if (auto* a = editor.findChild<QAction*>(QStringLiteral("Performtheselectedscript1"))) {
    QObject::connect(a, &QAction::triggered, &editor, execute);
  }
  if (auto* a = editor.findChild<QAction*>(QStringLiteral("ViewlogofcurrentScript1"))) {
    QObject::connect(a, &QAction::triggered, &editor, viewLog);
  }
}
