#pragma once

// The objectNames of the main window's buttons, menu items and menus, as a reader of the
// window's form knows them. The window, the other subsystems and the tests name its controls
// through these constants only.
namespace TriggerName {

// Toolbar buttons.
inline constexpr char kNewScriptButton[] = "RxSpeedButton2";
inline constexpr char kSaveButton[] = "SaveBtn";
inline constexpr char kSaveAsButton[] = "RxSpeedButton1";
inline constexpr char kRemoveButton[] = "RxSpeedButton4";
inline constexpr char kExecuteButton[] = "RxSpeedButton3";
inline constexpr char kViewLogButton[] = "RxSpeedButton5";
inline constexpr char kCheckSyntaxButton[] = "RxSpeedButton6";
inline constexpr char kPrintButton[] = "RxSpeedButton8";
inline constexpr char kMakeProgramButton[] = "RxSpeedButton9";
inline constexpr char kSendToScriptButton[] = "RxSpeedButton10";
inline constexpr char kAddToSendToButton[] = "RxSpeedButton11";
inline constexpr char kHelpButton[] = "RxSpeedButton7";
inline constexpr char kCloseButton[] = "GetOut";

// Menu items of the menu bar.
inline constexpr char kEmptyDocumentItem[] = "Emptydocument2";
inline constexpr char kWizardItem[] = "ScriptingWizard2";
inline constexpr char kDefaultItem[] = "Default2";
inline constexpr char kSaveItem[] = "Save1";
inline constexpr char kSaveAsItem[] = "SaveAs1";
inline constexpr char kExitItem[] = "Exit1";
inline constexpr char kPrintItem[] = "Print1";
inline constexpr char kRemoveItem[] = "Removescript1";
inline constexpr char kUndoItem[] = "Undo1";
inline constexpr char kRedoItem[] = "Redo1";
inline constexpr char kCopyItem[] = "Copy1";
inline constexpr char kPasteItem[] = "Paste1";
inline constexpr char kCutItem[] = "Cut1";
inline constexpr char kSelectAllItem[] = "SelectAll1";
inline constexpr char kFindItem[] = "Find1";
inline constexpr char kFindNextItem[] = "FindNext1";
inline constexpr char kReplaceItem[] = "SearchReplace1";
inline constexpr char kViewLogItem[] = "ViewlogofcurrentScript1";
inline constexpr char kRereadListItem[] = "RereadScriptList1";
inline constexpr char kLineNumbersItem[] = "Linenumbers1";
inline constexpr char kGoToLineItem[] = "Gotoline1";
inline constexpr char kExecuteItem[] = "Performtheselectedscript1";
inline constexpr char kCheckSyntaxItem[] = "Syntaxchecktheselectedscript1";
inline constexpr char kRegisterFileTypeItem[] = "ApplyVornextoWindowsRegistry1";
inline constexpr char kUnregisterFileTypeItem[] = "UnregisterFileType1";
inline constexpr char kSendToScriptItem[] = "CreateaSchemaforaSendTomenuItem1";
inline constexpr char kAddToSendToItem[] = "AddthisscripttoExplorersSendTocontextmenu1";
inline constexpr char kRemoveFromSendToItem[] = "RemovethisscriptfromExplorersSendTocontextmenu1";
inline constexpr char kMakeProgramItem[] = "CreateaEXEprogramforthescript1";
inline constexpr char kScheduleItem[] = "Schedule1";
inline constexpr char kHelpItem[] = "HelpwithCommands1";
inline constexpr char kAboutItem[] = "About1";

// Items of the drop-down of "New script...", the toolbar's menu and the editor's menu.
inline constexpr char kEmptyDocumentPopupItem[] = "Emptydocument1";
inline constexpr char kWizardPopupItem[] = "ScriptingWizard1";
inline constexpr char kDefaultPopupItem[] = "Default1";
inline constexpr char kSendToScriptPopupItem[] = "CreateaSendTomenuitemScript1";
inline constexpr char kChangeBackgroundItem[] = "Changebackground1";
inline constexpr char kCommandListItem[] = "Commands1";
inline constexpr char kDialEntryListItem[] = "Dialupentries1";
inline constexpr char kServerTypeListItem[] = "Hostnames1";

// Menus.
inline constexpr char kFileMenu[] = "File1";
inline constexpr char kNewMenu[] = "New1";
inline constexpr char kEditMenu[] = "Edit2";
inline constexpr char kSearchMenu[] = "Search1";
inline constexpr char kViewMenu[] = "View1";
inline constexpr char kToolsMenu[] = "Tools1";
inline constexpr char kPowerMenu[] = "Power1";
inline constexpr char kHelpMenu[] = "Help1";
inline constexpr char kNewScriptMenu[] = "PopupMenu1";
inline constexpr char kEditorMenu[] = "PopupMenu2";
inline constexpr char kToolbarMenu[] = "PopupMenu3";

}  // namespace TriggerName
