#include "integration/FileTypeRegistration.h"

#include "editor/MainWindow.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

void RegisterFileType(Platform& platform, const QString& extension, const QString& typeName,
                      const QString& description, const QString& icon, const QString& command) {
  QString bare = extension;
  bare.remove(QLatin1Char('.'));
  if (bare.isEmpty() || command.isEmpty()) return;
  platform.RegisterFileType(
      {QLatin1Char('.') + bare, typeName, description, icon, command + QStringLiteral(" \"%1\"")});
}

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
  const QString runner = platform.ProgramFolder() + QStringLiteral("Vxexec.exe");
  // The desktop shows an icon file of its own, not one inside a program.
  RegisterFileType(platform, QStringLiteral(".ftp"), QStringLiteral("FTP scripts"),
                   QStringLiteral("Brantive's FTP Script-vornex"),
                   platform.ProgramFolder() + QStringLiteral("vornex-ftp-script.svg"),
                   QLatin1Char('"') + runner + QLatin1Char('"'));
}

void AddFileTypeCommand(MainWindow& window, Platform& platform, Prompter& prompter) {
  window.AddCommand(Command::RegisterFileType,
                    [&platform, &prompter] { RegisterScriptFileType(platform, prompter); });
}
