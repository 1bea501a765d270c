#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/ReentryGuard.h"
#include "editor/ScriptDocument.h"
#include "editor/WindowCommands.h"

class FileListBox;
class LineNumberArea;
class LiveProblems;
class FindReplace;
class Platform;
class Prompter;
class QAction;
class QComboBox;
class QIcon;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class ScriptTextEdit;
class StatusLamp;

// A widget of the window with this property set to true keeps its keys: typing there (the input
// line of a run) is no edit of the script and marks nothing changed.
inline constexpr char kKeepsItsKeys[] = "vxKeepsItsKeys";

// The main window: the script library, the one document and every command on it.
//
// Its toolbar and menus are built from the command declarations (WindowCommands.h); each
// command's action is bound once (AddCommand): the window binds its own, and the other subsystems
// add theirs before the window is shown. The document's path and changed flag are kept by its
// ScriptDocument; the window changes them only through the operations below, which keep the
// status bar, the lamp and the Save button in step with them.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(Prompter& prompter, Platform& platform, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Commands.

  // Binds `command` to the declared button and menu items of `id`; each runs it through the
  // general error handler. Throws std::logic_error when the command is bound already or is a
  // drop-down, so that a mistake fails at start-up.
  void AddCommand(Command id, std::function<void()> command);
  // The commands bound so far, in binding order.
  const std::vector<Command>& BoundCommands() const { return m_boundCommands; }
  // The start-up check, once every subsystem added its commands: throws std::logic_error when a
  // declared command has no action, or two parts of the window share an objectName.
  void CheckCommands() const;
  // The objectNames of a command's button and menu items.
  static QStringList TriggerNames(const CommandDeclaration& declaration);
  // A check the window's closing asks once the document was offered for saving: false keeps the
  // window open.
  void AddCloseCheck(std::function<bool()> check) { m_closeChecks.push_back(std::move(check)); }
  // Runs a command through the general error handler; false when it ended with an error.
  bool RunCommand(const std::function<void()>& command);

  // The document.

  // Full path of the document's file; empty for an unnamed document.
  const QString& ScriptPath() const { return m_document->Path(); }
  bool IsChanged() const { return m_document->IsChanged(); }
  // Changed: status panel 1 "Changed!", the lamp lit and blinking, Save enabled.
  void MarkChanged();
  // Changed, with Save enabled, but the change text of panel 1 and the lamp left as they are
  // (a document that a generator put in place; the next keystroke marks it fully).
  void MarkChangedQuietly();
  // Unchanged: status panel 1 "...", the lamp dark, Save disabled.
  void MarkUnchanged();
  // Unchanged as a new document that nothing was done to yet: status panel 1 empty.
  void MarkUntouched();
  // Saves a changed document (asking first when `ask`). Returns whether the action that asked may
  // go on: false when a save the user wanted failed or its Save As dialog was cancelled, in which
  // case the document stays changed. A failed write throws after leaving the state so. No to the
  // question marks the document unchanged, unless `discarded` is given: it is then set, and the
  // caller marks the document unchanged once it goes on for certain.
  bool SaveIfChanged(bool ask, bool* discarded = nullptr);
  // Puts an unnamed document in place of the current one, once that was offered for saving
  // (SaveIfChanged, asking): the script list is re-read with nothing selected, and its selection
  // handler runs as the list's own event would, so the content-dependent buttons follow the line
  // count of the old document; status panel 0 and the path are emptied. Returns false, changing
  // nothing, when the save the user asked for failed or was cancelled.
  bool StartUnnamedDocument();
  // The document no longer belongs to its file: the path and status panel 0 are emptied, so that
  // the next Save asks for a name. The script list keeps its selection.
  void DetachFromFile();
  // Makes the script file at `path`, just written, the document: the script list is re-read in
  // its folder with it selected, and the list's selection handler loads it as a click on it
  // does. The document must be unchanged, or already offered for saving.
  void OpenScript(const QString& path);
  // Opens a script named on the command line (the file manager's "Open With"): the list shows
  // its folder with it selected, for this run only. Anything but an existing .ftp file gets a
  // message.
  void OpenGivenScript(const QString& path);
  // Writes the editor's lines, passwords scrambled, with CR LF line ends. The old file stays whole
  // when the write fails, which throws PlatformError.
  void WriteScriptFile(const QString& path);

  // Find and replace over the editor, with its dialogs.
  FindReplace& Search() const { return *m_findReplace; }
  // The editor control, for reading and replacing its lines.
  ScriptTextEdit& Editor() const { return *m_editor; }
  // Full path of the script selected in the list; empty when nothing is selected.
  QString SelectedScriptPath() const;
  // The text of status panel 0 (the script's path) or 1 (the change text).
  QString StatusText(int panel) const;
  QString SettingsFilePath() const;
  // Where the insertion lists drop down: the last mouse press in the editor, in the coordinates of
  // the client area below the menu bar; (0, 0) until the first press.
  QPoint ListDropPoint() const { return m_listDropPoint; }

  void ColourLine(int line);
  void ColourAllLines();

  // The document's file and its recovery file, without widgets.
  ScriptDocument& Document() const { return *m_document; }
  // Offers the unsaved text that an editor which ended without saving left behind: every such
  // text, or only that of the script at `path` when given. Recover puts it into the editor as a
  // changed document; Discard removes it.
  void OfferRecoveries(const std::optional<QString>& path = {});

  // The start-up splash window; the window's first show hides and destroys it.
  void SetSplashScreen(std::unique_ptr<QWidget> splash);

  // The window's own commands.

  void Save();
  // Save As; false when the dialog was cancelled or the user declined to replace a file.
  bool SaveAs();
  void RemoveScript();
  void CheckSyntax();
  // Opens the help page of the program folder in the desktop's browser.
  void OpenHelp();
  // Prints the editor's text, coloured, on the printer the print dialog chooses.
  void Print();
  // Shows a picture the user picks as the toolbar's background, until the program ends.
  void ChangeBackground();
  // Enables the Power menu's items that need a saved script exactly when there is one.
  void EnablePowerItems();
  void ShowCommandList();
  void ShowDialEntryList();
  void ShowServerTypeList();
  // Completes the caret's line with the quoted server-type name of that index.
  void CompleteServerType(int nameIndex);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Whether the widget or one that holds it keeps its keys (kKeepsItsKeys).
  static bool KeepsItsKeys(const QObject* widget);
  struct KeySeen {
    const QEvent* event = nullptr;
    quint64 timestamp = 0;
    int key = 0;
    bool operator==(const KeySeen&) const = default;
  };
  KeySeen m_keptKey;  // the last key that began in a widget keeping its keys

 private:
  // Status panel 1 of an unchanged document.
  static constexpr char kUnchangedText[] = "...";
  // Enables a command's button or menu item (a toolbar button through its action).
  static void EnableTrigger(QWidget* trigger, bool enabled);

  void BuildToolBar();
  void BuildMenus();
  void FillMenu(QMenu& menu, const MenuDeclaration& declaration);
  QIcon CommandIcon(const CommandDeclaration& command) const;
  void CheckObjectNames() const;
  void BuildStatusBar();
  void BuildEditingAids();
  void BindCommands();
  void ResolveGroups();
  void PrepareLibrary();
  // The problems found as the script is typed, their list, completion, tips and the gutter.
  void BuildLiveHelp();
  void ShowLineNumbers(bool shown);
  void FirstShow();
  // Moves the focus to the next (or previous) of the script list, the editor and the Runs panel.
  void FocusNextPane(bool backwards);
  void RestoreSettings();
  void SaveSettings();

  void SetScriptPath(const QString& path);
  // Another program changed, replaced or removed the document's file.
  void ReactToDiskChange();
  // Before a save over the document's own file: true when it may be written, asking first when
  // another program changed or removed it since it was read.
  bool ConfirmSaveOverDisk();
  // Says in the status bar what became of the file on disk, until ClearDiskMessage.
  void ShowDiskMessage(const QString& message);
  void ClearDiskMessage();
  void Recover(const RecoveredText& recovery);
  void UpdateTitle();
  void ShowCaretPlace();
  void UndoOrRedo(bool undo);
  void SetChanged(bool changed, const QString& changeText);
  void SetStatusText(int panel, const QString& text);
  void EnableContentButtons();
  void ScriptSelected();
  void LoadScript(const QString& path);
  void ReselectCurrentScript();

  void EditorTextChanged();
  void CharacterTyped();
  void KeyWentDown(int key, Qt::KeyboardModifiers modifiers);
  void EditorPressed(QPoint position);
  void FillDialEntryList();
  void ShowList(QComboBox* list);
  void InsertFromList(QComboBox* list, const QString& text);
  void FocusMoved(QWidget* from, QWidget* to);
  void OfferServerTypeMenu();

  Prompter& m_prompter;
  Platform& m_platform;

  // The document.
  ScriptDocument* m_document = nullptr;
  QString m_diskMessage;                      // what the status bar says of the file, while it does
  std::vector<std::string> m_dialEntryNames;  // for the syntax check, as script bytes

  // Re-entrancy: colouring a line, and the program's own re-selection of the list.
  ReentryGuard m_colouring;
  ReentryGuard m_reselecting;

  QPoint m_listDropPoint;
  int m_serverTypeLine = -1;  // the line the server-type menu was offered for; -1 for none
  QString m_saveDialogFileName;
  bool m_shownOnce = false;
  std::unique_ptr<QWidget> m_splash;
  std::vector<Command> m_boundCommands;
  std::vector<std::function<bool()>> m_closeChecks;
  // The application's focus signal; cut in the destructor, before the window's parts go.
  QMetaObject::Connection m_focusWatch;

  // Controls.
  QWidget* m_toolbarPanel = nullptr;
  QToolBar* m_toolBar = nullptr;
  QToolButton* m_toolbarPanelToggle = nullptr;
  QWidget* m_listPanel = nullptr;
  QSplitter* m_splitter = nullptr;
  FileListBox* m_scriptList = nullptr;
  ScriptTextEdit* m_editor = nullptr;
  LiveProblems* m_liveProblems = nullptr;
  LineNumberArea* m_lineNumbers = nullptr;
  QLabel* m_pathPanel = nullptr;
  QLabel* m_changePanel = nullptr;
  QLabel* m_caretPanel = nullptr;
  StatusLamp* m_lamp = nullptr;
  QToolButton* m_saveButton = nullptr;
  QAction* m_saveItem = nullptr;
  QAction* m_undoItem = nullptr;
  QAction* m_redoItem = nullptr;
  QMenu* m_editorMenu = nullptr;
  QMenu* m_toolbarMenu = nullptr;
  QMenu* m_powerMenu = nullptr;
  QMenu* m_serversMenu = nullptr;
  QComboBox* m_commandList = nullptr;
  QComboBox* m_dialEntryList = nullptr;
  QComboBox* m_serverTypeList = nullptr;
  std::vector<QWidget*> m_contentButtons;
  std::vector<QAction*> m_savedScriptItems;
  std::unique_ptr<FindReplace> m_findReplace;
};
