#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class FileListBox;
class IniFile;
class Platform;
class Prompter;
class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;
class QToolButton;
class ScriptMemo;
class StatusLamp;

// True only while a ColourLine call runs; a nested call returns at once.
extern bool ColouringInProgress;
// True only while the program itself selects a file in the script list.
extern bool ListSyncing;
// Where the insertion lists drop down: the last mouse press in the editor, in the coordinates of
// the window's client area below the menu bar; (0, 0) until the first press.
extern QPoint ListDropPoint;

// The main window: the script library, the one document and every command on it.
class TScriptingEditor : public QMainWindow {
  Q_OBJECT

 public:
  TScriptingEditor(Prompter& prompter, Platform& platform, QWidget* parent = nullptr);
  ~TScriptingEditor() override;

  // Document state.
  QString ScriptPath;
  bool Changed = false;
  std::vector<std::string> DialEntryNames;
  QStringList ServerTypeNames;
  // The start-up splash window; the first show hides and releases it.
  QPointer<QWidget> SplashWindow;

  void MarkChanged();
  void SetChangeLamp(bool on);
  // Saves a changed document (asking first when `ask`). Returns whether the action that asked may
  // go on: false when a save the user wanted failed or its Save As dialog was cancelled, in which
  // case the document stays changed. A failed write throws after leaving the state so.
  bool SaveIfChanged(bool ask);
  void WriteScriptFile(const QString& path);

  void ColourLine(int line);
  void ColourAllLines();

  void SetStatusText(int panel, const QString& text);
  void EnableSave(bool enabled);
  // Shows the document as unchanged: `Changed` false, panel 1 "...", the lamp off.
  void ShowUnchanged();
  // Re-reads the script list's folder with no script selected, and runs the list's selection
  // handler as the list's own event would: nothing is loaded, and the content-dependent buttons
  // follow the editor's line count.
  void ClearListSelection();

  ScriptMemo* Memo() const { return Memo1; }
  FileListBox* List() const { return fList; }
  QString StatusText(int panel) const;
  // Runs a command through the general error handler; false when it ended with an error.
  bool RunCommand(const std::function<void()>& command) { return Guard(command); }
  QString SettingsFilePath() const;

 public slots:
  void fListChange();
  void SaveBtnClick();
  bool RxSpeedButton1Click();
  void RxSpeedButton4Click();
  void RxSpeedButton6Click();
  void GetOutClick();
  void Copy1Click();
  void Cut1Click();
  void Paste1Click();
  void SelectAll1Click();
  void Power1Click();
  // Help: opens the help page of the program folder in the desktop's browser.
  void Button1Click();

  // Editing aids: the insertion lists, the server-type menu.
  void Memo1MouseDown(QPoint position);
  void Commands1Click();
  void Dialupentries1Click();
  void Hostnames1Click();
  void ComboBox1Change(const QString& text);
  void ComboBox2Change(const QString& text);
  void ComboBox3Change(const QString& text);
  void Memo1Exit();
  void ComboBox2Exit();
  void ComboBox3Exit();
  // Completes the caret's line with the quoted server-type name of index `tag`.
  void Automatixdetect1Click(int tag);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void BuildMenus();
  void BuildToolBar();
  void BuildStatusBar();
  void Memo1Change();
  void Memo1KeyPress(QChar ch);
  void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void EnableContentButtons();
  void BuildEditingAids();
  void FillDialEntryList();
  void CheckServerTypeLine();
  void FocusMoved(QWidget* from, QWidget* to);
  void ShowList(QComboBox* list);
  void InsertFromList(QComboBox* list, const QString& text);
  void ReselectCurrentScript();
  void RestoreSettings();
  void SaveSettings();
  // Runs a command through the general error handler.
  bool Guard(const std::function<void()>& command);

  Prompter& m_prompter;
  Platform& m_platform;
  bool m_shownOnce = false;
  // The application's focus signal; cut in the destructor, before the window's parts go.
  QMetaObject::Connection m_focusWatch;
  QString m_saveDialogFileName;

 public:
  // Controls, named as on the form.
  QWidget* MPanel1 = nullptr;
  QToolBar* ToolBar1 = nullptr;
  QToolButton* MPanel1Toggle = nullptr;
  QWidget* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  FileListBox* fList = nullptr;
  ScriptMemo* Memo1 = nullptr;
  QStatusBar* sBar = nullptr;
  QLabel* sBarPanel0 = nullptr;
  QLabel* sBarPanel1 = nullptr;
  StatusLamp* Light = nullptr;
  QToolButton* SaveBtn = nullptr;
  QToolButton* GetOut = nullptr;
  QToolButton* RxSpeedButton[12] = {};  // by number; 0 unused
  QMenu* PopupMenu1 = nullptr;
  QMenu* PopupMenu2 = nullptr;
  QMenu* Power1 = nullptr;
  QMenu* ServersMenu = nullptr;
  QComboBox* ComboBox1 = nullptr;  // command templates
  QComboBox* ComboBox2 = nullptr;  // dial-up entries
  QComboBox* ComboBox3 = nullptr;  // server types
  QAction* AddthisscripttoExplorersSendTocontextmenu1 = nullptr;
  QAction* RemovethisscriptfromExplorersSendTocontextmenu1 = nullptr;
  QAction* CreateaEXEprogramforthescript1 = nullptr;
  QAction* Save1 = nullptr;
};
