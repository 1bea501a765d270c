#include "editor/WindowCommands.h"

#include <cstring>
#include <stdexcept>

#include "editor/CommandNames.h"

namespace {

using namespace TriggerName;

constexpr QKeyCombination Ctrl(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); }
constexpr QKeyCombination CtrlShift(Qt::Key key) {
  return QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, key);
}

constexpr CommandDeclaration kCommands[] = {
    {.id = Command::NewScript,
     .button = kNewScriptButton,
     .hint = "New script...",
     .icon = "document-new",
     .dropDown = kNewScriptMenu},
    {.id = Command::EmptyDocument,
     .items = {{{kEmptyDocumentItem, "&Empty document"},
                {kEmptyDocumentPopupItem, "&Empty document"}}}},
    {.id = Command::Wizard,
     .items = {{{kWizardItem, "Scripting &Wizard"}, {kWizardPopupItem, "Scripting &Wizard"}}}},
    {.id = Command::DefaultDocument,
     .items = {{{kDefaultItem, "&Default"}, {kDefaultPopupItem, "&Default settings"}}},
     .key = Ctrl(Qt::Key_N)},
    {.id = Command::SendToScript,
     .button = kSendToScriptButton,
     .hint = "Create a Send-To script from a Profile...",
     .items = {{{kSendToScriptItem, "Create a Schema Script for a Send-To menu Item..."},
                {kSendToScriptPopupItem, "&Create a Send-To menu item Script..."}}},
     .icon = "mail-send"},
    {.id = Command::Save,
     .button = kSaveButton,
     .hint = "Save...",
     .items = {{{kSaveItem, "&Save"}}},
     .icon = "document-save",
     .key = Ctrl(Qt::Key_S)},
    {.id = Command::SaveAs,
     .button = kSaveAsButton,
     .hint = "Save As...",
     .items = {{{kSaveAsItem, "Save &As..."}}},
     .icon = "document-save-as",
     .key = CtrlShift(Qt::Key_S)},
    {.id = Command::RemoveScript,
     .button = kRemoveButton,
     .hint = "Remove script...",
     .items = {{{kRemoveItem, "&Remove script..."}}},
     .icon = "edit-delete"},
    {.id = Command::Exit,
     .button = kCloseButton,
     .hint = "Close!",
     .items = {{{kExitItem, "&Exit"}}},
     .icon = "application-exit",
     .key = Ctrl(Qt::Key_Q)},
    {.id = Command::Undo,
     .items = {{{kUndoItem, "&Undo"}}},
     .icon = "edit-undo",
     .key = Ctrl(Qt::Key_Z)},
    {.id = Command::Redo,
     .items = {{{kRedoItem, "&Redo"}}},
     .icon = "edit-redo",
     .key = Ctrl(Qt::Key_Y),
     .otherKey = CtrlShift(Qt::Key_Z)},
    {.id = Command::Copy, .items = {{{kCopyItem, "&Copy"}}}, .icon = "edit-copy"},
    {.id = Command::Paste, .items = {{{kPasteItem, "&Paste"}}}, .icon = "edit-paste"},
    {.id = Command::Cut, .items = {{{kCutItem, "Cu&t"}}}, .icon = "edit-cut"},
    {.id = Command::SelectAll,
     .items = {{{kSelectAllItem, "Select &All"}}},
     .icon = "edit-select-all"},
    {.id = Command::Find,
     .items = {{{kFindItem, "&Find"}}},
     .icon = "edit-find",
     .key = Ctrl(Qt::Key_F)},
    {.id = Command::FindNext, .items = {{{kFindNextItem, "Find &Next"}}}, .key = Qt::Key_F3},
    {.id = Command::Replace,
     .items = {{{kReplaceItem, "Search / &Replace"}}},
     .icon = "edit-find-replace",
     .key = Ctrl(Qt::Key_R)},
    {.id = Command::GoToLine,
     .items = {{{kGoToLineItem, "&Go to line..."}}},
     .key = Ctrl(Qt::Key_G)},
    {.id = Command::LineNumbers,
     .items = {{{kLineNumbersItem, "&Line numbers"}}},
     .checkable = true},
    {.id = Command::ViewLog,
     .button = kViewLogButton,
     .hint = "View log of last process...",
     .items = {{{kViewLogItem, "&View log of current Script"}}},
     .icon = "text-x-generic"},
    {.id = Command::RereadList,
     .items = {{{kRereadListItem, "&Re-read the script list"}}},
     .key = Qt::Key_F5},
    {.id = Command::Execute,
     .button = kExecuteButton,
     .hint = "Execute script...",
     .items = {{{kExecuteItem, "&Perform the selected script..."}}},
     .icon = "media-playback-start"},
    {.id = Command::CheckSyntax,
     .button = kCheckSyntaxButton,
     .hint = "Syntax check commands...",
     .items = {{{kCheckSyntaxItem, "&Syntax check the selected script..."}}},
     .icon = "tools-check-spelling"},
    {.id = Command::Print,
     .button = kPrintButton,
     .hint = "Print current Scriptfile...",
     .items = {{{kPrintItem, "&Print current Scriptfile..."}}},
     .icon = "document-print",
     .key = Ctrl(Qt::Key_P)},
    {.id = Command::RegisterFileType,
     .items = {{{kRegisterFileTypeItem, "&Register the .ftp file type with the desktop..."}}}},
    {.id = Command::UnregisterFileType,
     .items = {{{kUnregisterFileTypeItem, "&Unregister the .ftp file type..."}}}},
    {.id = Command::AddToSendTo,
     .button = kAddToSendToButton,
     .hint = "Add the current script to the file manager's \"Send-To\" Menu...",
     .items = {{{kAddToSendToItem,
                 "&Add this script to the file manager's \"Send-To\" context menu..."}}},
     .icon = "list-add"},
    {.id = Command::RemoveFromSendTo,
     .items = {{{kRemoveFromSendToItem,
                 "&Remove this script from the file manager's \"Send-To\" context menu..."}}}},
    {.id = Command::MakeProgram,
     .button = kMakeProgramButton,
     .hint = "Compile to EXE file",
     .items = {{{kMakeProgramItem, "Create a &EXE program for the script..."}}},
     .icon = "application-x-executable"},
    {.id = Command::Schedule, .items = {{{kScheduleItem, "S&chedule this script..."}}}},
    {.id = Command::Help,
     .button = kHelpButton,
     .hint = "Help: Command list...",
     .items = {{{kHelpItem, "&Help with Commands"}}},
     .icon = "help-contents",
     .key = Qt::Key_F1},
    {.id = Command::About, .items = {{{kAboutItem, "About..."}}}, .icon = "help-about"},
    {.id = Command::ChangeBackground,
     .items = {{{kChangeBackgroundItem, "&Change background..."}}}},
    {.id = Command::CommandList, .items = {{{kCommandListItem, "&Commands..."}}}},
    {.id = Command::DialEntryList, .items = {{{kDialEntryListItem, "&Dialup entries..."}}}},
    {.id = Command::ServerTypeList, .items = {{{kServerTypeListItem, "Host names..."}}}},
};

constexpr const char* kToolbar[] = {
    kNewScriptButton,   kSaveButton,         kSaveAsButton,      kRemoveButton, nullptr,
    kExecuteButton,     kViewLogButton,      kCheckSyntaxButton, kPrintButton,  nullptr,
    kMakeProgramButton, kSendToScriptButton, kAddToSendToButton, nullptr,       kHelpButton,
    kCloseButton};

constexpr const char* kFileEntries[] = {kNewMenu, kSaveItem,  kSaveAsItem, kRemoveItem,
                                        nullptr,  kPrintItem, nullptr,     kExitItem};
constexpr const char* kNewEntries[] = {kEmptyDocumentItem, kWizardItem, kDefaultItem};
constexpr const char* kEditEntries[] = {kUndoItem,  kRedoItem, nullptr, kCopyItem,
                                        kPasteItem, kCutItem,  nullptr, kSelectAllItem};
constexpr const char* kSearchEntries[] = {kFindItem,    kFindNextItem, nullptr,
                                          kReplaceItem, nullptr,       kGoToLineItem};
constexpr const char* kViewEntries[] = {kViewLogItem, kRereadListItem, nullptr, kLineNumbersItem};
constexpr const char* kToolsEntries[] = {kExecuteItem, kCheckSyntaxItem, nullptr,
                                         kRegisterFileTypeItem, kUnregisterFileTypeItem};
constexpr const char* kPowerEntries[] = {kSendToScriptItem, kAddToSendToItem, kRemoveFromSendToItem,
                                         nullptr,           kMakeProgramItem, kScheduleItem};
constexpr const char* kHelpEntries[] = {kHelpItem, nullptr, kAboutItem};
constexpr const char* kNewScriptEntries[] = {kEmptyDocumentPopupItem, kWizardPopupItem,
                                             kDefaultPopupItem, nullptr, kSendToScriptPopupItem};
constexpr const char* kToolbarEntries[] = {kChangeBackgroundItem};
constexpr const char* kEditorEntries[] = {kCommandListItem, nullptr, kDialEntryListItem,
                                          kServerTypeListItem};

constexpr MenuDeclaration kMenuBar[] = {
    {kFileMenu, "&File", kFileEntries},       {kEditMenu, "&Edit", kEditEntries},
    {kSearchMenu, "&Search", kSearchEntries}, {kViewMenu, "&View", kViewEntries},
    {kToolsMenu, "&Tools", kToolsEntries},    {kPowerMenu, "&Power", kPowerEntries},
    {kHelpMenu, "&Help", kHelpEntries},
};

constexpr MenuDeclaration kOtherMenus[] = {
    {kNewMenu, "&New", kNewEntries},
    {kNewScriptMenu, nullptr, kNewScriptEntries},
    {kToolbarMenu, nullptr, kToolbarEntries},
    {kEditorMenu, nullptr, kEditorEntries},
};

}  // namespace

std::span<const CommandDeclaration> CommandDeclarations() { return kCommands; }

const CommandDeclaration& DeclarationOf(Command id) {
  for (const CommandDeclaration& d : kCommands) {
    if (d.id == id) return d;
  }
  throw std::logic_error("a command without its declaration");
}

const CommandDeclaration* DeclarationNaming(const char* name, int* item) {
  for (const CommandDeclaration& d : kCommands) {
    int index = d.button != nullptr && std::strcmp(d.button, name) == 0 ? -1 : -2;
    for (int i = 0; index == -2 && i < static_cast<int>(d.items.size()); ++i) {
      if (d.items[i].name != nullptr && std::strcmp(d.items[i].name, name) == 0) index = i;
    }
    if (index == -2) continue;
    if (item != nullptr) *item = index;
    return &d;
  }
  return nullptr;
}

std::span<const char* const> ToolbarLayout() { return kToolbar; }
std::span<const MenuDeclaration> MenuBarLayout() { return kMenuBar; }
std::span<const MenuDeclaration> OtherMenus() { return kOtherMenus; }
