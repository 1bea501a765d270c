#include "integration/FileTypeRegistration.h"

#include "editor/MainWindow.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "platform/QuotedWords.h"

void RegisterFileType(Platform& platform, const QString& extension, const QString& typeName,
                      const QString& description, const QString& icon, const QString& command) {
  QString bare = extension;
  bare.remove(QLatin1Char('.'));
  if (bare.isEmpty() || command.isEmpty()) return;
  // The command is a command line in the documented form (double quotes around a word that
  // holds blanks); its words are the program and its arguments, and the file follows them.
  QStringList words = QuotedWords(command);
  if (words.isEmpty()) return;
  words << FileTypeRegistration::kOpenedFile;
  platform.RegisterFileType({QLatin1Char('.') + bare, typeName, description, icon, words});
}

namespace {

// The script file type as the program registers it: the runner opens a file (its end shown as a
// desktop notification), the editor is offered beside it, and the type is a kind of plain text,
// so text editors keep offering it.
FileTypeRegistration ScriptFileType(const Platform& platform) {
  FileTypeRegistration type{
      QStringLiteral(".ftp"),
      QStringLiteral("FTP scripts"),
      QStringLiteral("Brantive's FTP Script-vornex"),
      // The desktop shows an icon file of its own, not one inside a program.
      platform.ProgramFolder() + QStringLiteral("vornex-ftp-script.svg"),
      // Nobody watches a run that a double click starts: its end shows as a notification.
      {platform.ProgramFolder() + QStringLiteral("Vxexec.exe"), QStringLiteral("--notify"),
       FileTypeRegistration::kOpenedFile},
  };
  type.openerName = QStringLiteral("Vornex (run the script)");
  type.editCommand = {platform.ProgramFile(), FileTypeRegistration::kOpenedFile};
  type.editorName = QStringLiteral("Vornex Textorin (edit the script)");
  type.parentType = QStringLiteral("text/plain");
  return type;
}

}  // namespace

void RegisterScriptFileType(Platform& platform, Prompter& prompter) {
  if (prompter.Message(
          QStringLiteral("  This option will make Quaylink the default application\nfor servicing "
                         ".FTP script files. \n  This will make you able to simply Double-click "
                         "on such a file\nin the file manager to execute it. \n  Other programs "
                         "will be able to execute such scripts, like, f.ex., \na scheduler, etc, "
                         "etc...\n\nDo you want to continue?"),
          MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  platform.RegisterFileType(ScriptFileType(platform));
}

void UnregisterScriptFileType(Platform& platform, Prompter& prompter) {
  if (prompter.Message(QStringLiteral("Remove the .ftp file type, its openers and its icon from "
                                      "the desktop?\n\nDouble-clicking a script will then no "
                                      "longer run it."),
                       MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  platform.UnregisterFileType(ScriptFileType(platform));
}

void AddFileTypeCommand(MainWindow& window, Platform& platform, Prompter& prompter) {
  window.AddCommand(Command::RegisterFileType,
                    [&platform, &prompter] { RegisterScriptFileType(platform, prompter); });
  window.AddCommand(Command::UnregisterFileType,
                    [&platform, &prompter] { UnregisterScriptFileType(platform, prompter); });
}
