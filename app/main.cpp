#include <QAbstractAnimation>
#include <QApplication>
#include <QEventLoop>
#include <memory>

#include "app/FTPaboutF.h"
#include "app/PleaseWaitF.h"
#include "app/ShellCommands.h"
#include "app/ShellTexts.h"
#include "app/SplashFormF.h"
#include "editor/ScriptingEditorF.h"
#include "generate/TemplateCommands.h"
#include "integration/CreateASendToF.h"
#include "integration/RunAndLog.h"
#include "platform/LinuxPlatform.h"
#include "platform/QtPrompter.h"
#include "platform/WindowEffect.h"

namespace {

// Shows the splash window and lets it paint, so that it is on screen before the slow part of
// start-up begins.
void ShowSplash(TSplashForm& splash) {
  splash.show();
  if (QAbstractAnimation* opening = ExplodeWindow(splash)) {
    QEventLoop loop;
    QObject::connect(opening, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  splash.repaint();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtPrompter prompter;
  LinuxPlatform platform;

  auto* splash = new TSplashForm(prompter, platform.ProgramFolder());
  prompter.SetParent(splash);  // a start-up message must not hide behind the splash
  ShowSplash(*splash);

  QApplication::setApplicationName(QString::fromLatin1(kProductName));
  QApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));

  TScriptingEditor editor(prompter, platform);
  editor.SplashWindow = splash;
  InstallRunCommands(editor, platform, prompter);
  InstallShellCommands(editor, prompter, platform);
  InstallTemplateCommands(editor);
  // These live from start-up to exit, hidden until their commands show them.
  TFTPabout about(prompter, platform, {}, &editor);
  TCreateASendTo sendToDescription(&editor);
  TPleaseWait pleaseWait(&editor);
  prompter.SetParent(&editor);

  editor.show();
  ExplodeWindow(editor);
  return QApplication::exec();
}
