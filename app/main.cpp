#include <QApplication>

#include "editor/ScriptingEditorF.h"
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
  editor.show();
  return QApplication::exec();
}
