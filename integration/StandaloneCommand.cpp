#include "integration/StandaloneCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "integration/StandaloneBuilder.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/WaitIndicator.h"

void CreateStandaloneProgram(MainWindow& window, Platform& platform, Prompter& prompter,
                             WaitIndicator& wait) {
  const QString programFolder = platform.ProgramFolder();
  SaveDialogRequest request{
      QStringLiteral("EXE files (*.exe)"), QStringLiteral("exe"), programFolder,
      QFileInfo(window.ScriptPath()).completeBaseName() + QStringLiteral(".exe"),
      QStringLiteral("Create EXE file for script...")};
  const std::optional<QString> target = prompter.SaveFileName(request);
  if (!target) return;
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
