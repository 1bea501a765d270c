#include "generate/SendToProfileCommand.h"

#include <memory>

#include "editor/MainWindow.h"
#include "editor/ScriptsFolder.h"
#include "generate/RefusedValueMessage.h"
#include "generate/SendToProfileDialog.h"
#include "generate/SendToProfileScript.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"
#include "script/StatementLine.h"

void CreateSendToScript(MainWindow& window, Prompter& prompter, Platform& platform,
                        QString& remoteFolder, const std::function<void()>& addToSendTo) {
  if (prompter.Message(QStringLiteral("This option will generate a special Script that may be "
                                      "used\nto create a Menu Item in the file manager's Send-To "
                                      "Context Menu.\n\nDo you want to continue?"),
                       MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  SendToProfileDialog dialog(&window);
  if (dialog.exec() != QDialog::Accepted) return;
  const SaveDialogRequest request{QStringLiteral("Script files (*.ftp)"), QStringLiteral("ftp"),
                                  ScriptsFolder(platform), QStringLiteral(".ftp"), QString()};
  remoteFolder = dialog.RemoteFolder();
  try {
    SendToScriptLines(remoteFolder);
  } catch (const RefusedValue& refused) {
    // Refused before a name is asked for: nothing is written and the document stays.
    TellRefusedValue(prompter, refused);
    return;
  }
  const std::optional<QString> path = prompter.SaveFileName(request);
  if (!path) return;
  if (!window.SaveIfChanged(true)) return;
  // The document takes the new path only once its file exists.
  WriteSendToScript(*path, remoteFolder);
  window.OpenScript(*path);
  if (prompter.Message(
          QStringLiteral("Do you want to add this script to the file manager's Send-To Menu "
                         "Now?\n\nYou may want to edit the script first and then apply it later "
                         "to the Send-To menu.\nIf you want to apply the script later, please use "
                         "the \"Power\" menu option: \n     \"&Add this script to the file "
                         "manager's \"Send-To\" context menu...\"\n"),
          MessageIcon::Confirmation, MessageButtons::YesNo) == MessageAnswer::Yes) {
    addToSendTo();
  }
}

void AddSendToScriptCommand(MainWindow& window, Prompter& prompter, Platform& platform,
                            std::function<void()> addToSendTo) {
  auto remoteFolder = std::make_shared<QString>();
  window.AddCommand(Command::SendToScript, [&window, &prompter, &platform, remoteFolder,
                                            addToSendTo = std::move(addToSendTo)] {
    CreateSendToScript(window, prompter, platform, *remoteFolder, addToSendTo);
  });
}
