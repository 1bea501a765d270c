#include "integration/StandaloneCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "integration/ProgramFiles.h"
#include "integration/StandaloneBuilder.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/WaitIndicator.h"

void CreateStandaloneProgram(MainWindow& window, Platform& platform, Prompter& prompter,
                             WaitIndicator& wait) {
  const QString programFolder = platform.ProgramFolder();
  // The name offered is the script's without an extension, and none is added: the desktop's
  // file types take a name ending in ".exe" for a Windows program
  // (application/x-ms-dos-executable), which a file manager offers to open with an application
  // instead of running it. A name typed with ".exe" is kept as it is.
  SaveDialogRequest request{QStringLiteral("Programs (*);;EXE files (*.exe)"), QString(),
                            programFolder, QFileInfo(window.ScriptPath()).completeBaseName(),
                            QStringLiteral("Create EXE file for script...")};
  const std::optional<QString> target = prompter.SaveFileName(request);
  if (!target) return;
  if (IsProgramFile(QFileInfo(*target).fileName()) &&
      QFileInfo(QFileInfo(*target).absolutePath()) == QFileInfo(programFolder)) {
    prompter.Message(QStringLiteral("The program \"%1\" would replace a file of Vornex "
                                    "itself.\n\nPlease give another name.")
                         .arg(QFileInfo(*target).fileName()),
                     MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  ExtraFileKinds kinds;
  {
    wait.ShowWaiting();
    const auto hide = qScopeGuard([&wait] {
      wait.HideWaiting();
      QCoreApplication::processEvents();
    });
    QCoreApplication::processEvents();
    kinds = BuildStandalone(programFolder + QStringLiteral("Vxsolo.bin"), *target,
                            window.ScriptPath(), programFolder + QStringLiteral("Vxexec.exe"),
                            window.Editor().Lines(), [&wait] { wait.AdvanceWaitProgress(); });
  }
  const QString notice = ExtraFilesNotice(kinds, programFolder);
  if (!notice.isEmpty()) prompter.Message(notice, MessageIcon::Information, MessageButtons::Ok);
}

void AddStandaloneCommand(MainWindow& window, Platform& platform, Prompter& prompter,
                          WaitIndicator& wait) {
  window.AddCommand(Command::MakeProgram, [&window, &platform, &prompter, &wait] {
    CreateStandaloneProgram(window, platform, prompter, wait);
  });
}
