#include <QApplication>

#include "editor/ScriptingEditorF.h"
#include "integration/RunAndLog.h"
#include "platform/LinuxPlatform.h"
#include "platform/QtPrompter.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vornex"));
  QApplication::setApplicationDisplayName(QStringLiteral("Brantive's FTP Vornex"));
  QtPrompter prompter;
  LinuxPlatform platform;
  TScriptingEditor editor(prompter, platform);
  prompter.SetParent(&editor);
  InstallRunCommands(editor, platform, prompter);
  editor.show();
  return QApplication::exec();
}
