#include "editor/ScriptingEditorF.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "editor/ChangeKeys.h"
#include "editor/FileListBox.h"
#include "editor/ScriptMemo.h"
#include "editor/ScriptText.h"
#include "editor/StatusLamp.h"
#include "platform/ErrorGuard.h"
#include "platform/IniFile.h"
#include "platform/Platform.h"
#include "platform/PlatformError.h"
#include "platform/Prompter.h"
#include "platform/SettingsFiles.h"
#include "platform/WindowPlacement.h"
#include "script/CheckScriptSyntax.h"
#include "script/ColourRule.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"

bool ColouringInProgress = false;
bool ListSyncing = false;

namespace {

const QString kSettingsSection = QString::fromLatin1(kScriptMainScreenSection);
const QColor kLightYellow(255, 255, 225);

}  // namespace

TScriptingEditor::TScriptingEditor(Prompter& prompter, Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_prompter(prompter), m_platform(platform) {
  setObjectName(QStringLiteral("ScriptingEditor"));
  setWindowTitle(QStringLiteral("Brantive's FTP Vornex - Textorin script editor"));
  resize(760, 520);

  fList = new FileListBox;
  fList->setObjectName(QStringLiteral("fList"));
  QPalette listPalette = fList->palette();
  listPalette.setColor(QPalette::Base, kLightYellow);
  fList->setPalette(listPalette);

  Panel1 = new QWidget;
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(fList);

  Memo1 = new ScriptMemo;
  Memo1->setObjectName(QStringLiteral("Memo1"));
  QPalette memoPalette = Memo1->palette();
  memoPalette.setColor(QPalette::Base, kLightYellow);
  // The selection stays visible while the editor does not have the focus.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    memoPalette.setColor(QPalette::Inactive, role, memoPalette.color(QPalette::Active, role));
  }
  Memo1->setPalette(memoPalette);

  Splitter1 = new QSplitter(Qt::Horizontal);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(Panel1);
  Splitter1->addWidget(Memo1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setChildrenCollapsible(false);

  BuildToolBar();
  auto* central = new QWidget;
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  centralLayout->addWidget(MPanel1);
  centralLayout->addWidget(Splitter1, 1);
  setCentralWidget(central);

  BuildMenus();
  BuildStatusBar();
  BuildEditingAids();

  connect(fList, &FileListBox::selectionChangedByUser, this, &TScriptingEditor::fListChange);
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TScriptingEditor::Memo1Change);
  connect(Memo1, &ScriptMemo::characterTyped, this, &TScriptingEditor::Memo1KeyPress);
  // Pasting, cutting, undoing and redoing change the script as typing does; a document whose
  // text changed must not close without the question.
  connect(Memo1, &ScriptMemo::textEditedByUser, this, &TScriptingEditor::MarkChanged);
  connect(Memo1, &ScriptMemo::mousePressed, this, &TScriptingEditor::Memo1MouseDown);
  qApp->installEventFilter(this);

  FormCreate();
  RestoreSettings();
}

TScriptingEditor::~TScriptingEditor() {
  disconnect(m_focusWatch);
  qApp->removeEventFilter(this);
  FormDestroy();
}

void TScriptingEditor::BuildToolBar() {
  MPanel1 = new QWidget;
  MPanel1->setObjectName(QStringLiteral("MPanel1"));
  auto* layout = new QHBoxLayout(MPanel1);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* caption = new QLabel(QStringLiteral("Script files"));
  caption->setObjectName(QStringLiteral("ScriptFilesLabel"));
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  caption->setMinimumWidth(90);
  layout->addWidget(caption);

  ToolBar1 = new QToolBar;
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setIconSize(QSize(20, 20));
  layout->addWidget(ToolBar1);
  layout->addStretch(1);

  // The panel holder's maximise switch: the toolbar panel either fits its buttons or takes the
  // whole width.
  MPanel1Toggle = new QToolButton;
  MPanel1Toggle->setObjectName(QStringLiteral("MPanel1Maximize"));
  MPanel1Toggle->setCheckable(true);
  MPanel1Toggle->setAutoRaise(true);
  MPanel1Toggle->setArrowType(Qt::RightArrow);
  MPanel1Toggle->setToolTip(QStringLiteral("Maximize the toolbar panel"));
  layout->addWidget(MPanel1Toggle);
  connect(MPanel1Toggle, &QToolButton::toggled, this, [this, layout](bool maximized) {
    MPanel1Toggle->setArrowType(maximized ? Qt::LeftArrow : Qt::RightArrow);
    layout->setStretch(1, maximized ? 1 : 0);
    layout->setStretch(2, maximized ? 0 : 1);
  });

  QStyle* s = style();
  auto button = [this, s](int number, QStyle::StandardPixmap icon, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(number > 0 ? QStringLiteral("RxSpeedButton%1").arg(number) : QString());
    b->setIcon(s->standardIcon(icon));
    b->setToolTip(hint);
    b->setAutoRaise(true);
    ToolBar1->addWidget(b);
    if (number > 0) RxSpeedButton[number] = b;
    return b;
  };

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  PopupMenu1->addAction(QStringLiteral("&Empty document"))
      ->setObjectName(QStringLiteral("Emptydocument1"));
  PopupMenu1->addAction(QStringLiteral("Scripting &Wizard"))
      ->setObjectName(QStringLiteral("ScriptingWizard1"));
  PopupMenu1->addAction(QStringLiteral("&Default settings"))
      ->setObjectName(QStringLiteral("Default1"));
  PopupMenu1->addSeparator();
  PopupMenu1->addAction(QStringLiteral("&Create a Send-To menu item Script..."))
      ->setObjectName(QStringLiteral("CreateaSendTomenuitemScript1"));

  QToolButton* newScript = button(2, QStyle::SP_FileIcon, QStringLiteral("New script..."));
  newScript->setMenu(PopupMenu1);
  newScript->setPopupMode(QToolButton::InstantPopup);

  SaveBtn = button(0, QStyle::SP_DialogSaveButton, QStringLiteral("Save..."));
  SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
  connect(SaveBtn, &QToolButton::clicked, this, [this] { Guard([this] { SaveBtnClick(); }); });
  connect(button(1, QStyle::SP_DriveFDIcon, QStringLiteral("Save As...")), &QToolButton::clicked,
          this, [this] { Guard([this] { RxSpeedButton1Click(); }); });
  connect(button(4, QStyle::SP_TrashIcon, QStringLiteral("Remove script...")),
          &QToolButton::clicked, this, [this] { Guard([this] { RxSpeedButton4Click(); }); });
  ToolBar1->addSeparator();
  button(3, QStyle::SP_MediaPlay, QStringLiteral("Execute script..."));
  button(5, QStyle::SP_FileDialogContentsView, QStringLiteral("View log of last process..."));
  connect(button(6, QStyle::SP_DialogApplyButton, QStringLiteral("Syntax check commands...")),
          &QToolButton::clicked, this, [this] { Guard([this] { RxSpeedButton6Click(); }); });
  button(8, QStyle::SP_FileDialogDetailedView, QStringLiteral("Print current Scriptfile..."));
  ToolBar1->addSeparator();
  button(9, QStyle::SP_ComputerIcon, QStringLiteral("Compile to EXE file"));
  button(10, QStyle::SP_FileDialogNewFolder,
         QStringLiteral("Create a Send-To script from a Profile..."));
  button(11, QStyle::SP_ArrowRight,
         QStringLiteral("Add the current script to Windows-Explorer's \"Send-To\" Menu..."));
  ToolBar1->addSeparator();
  connect(button(7, QStyle::SP_DialogHelpButton, QStringLiteral("Help: Command list...")),
          &QToolButton::clicked, this, [this] { Guard([this] { Button1Click(); }); });
  GetOut = button(0, QStyle::SP_DialogCloseButton, QStringLiteral("Close!"));
  GetOut->setObjectName(QStringLiteral("GetOut"));
  connect(GetOut, &QToolButton::clicked, this, &TScriptingEditor::GetOutClick);
}

void TScriptingEditor::BuildMenus() {
  auto item = [this](QMenu* menu, const char* name, const QString& caption,
                     std::function<void()> handler = {}, QKeySequence key = {}) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) a->setShortcut(key);
    if (handler) connect(a, &QAction::triggered, this, [this, handler] { Guard(handler); });
    return a;
  };

  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  QMenu* fileNew = file->addMenu(QStringLiteral("&New"));
  fileNew->setObjectName(QStringLiteral("New1"));
  // Empty document of the File menu only triggers the item of the "New script..." menu.
  QAction* emptyDocument = PopupMenu1->findChild<QAction*>(QStringLiteral("Emptydocument1"));
  connect(item(fileNew, "Emptydocument2", QStringLiteral("&Empty document")), &QAction::triggered,
          emptyDocument, &QAction::trigger);
  item(fileNew, "ScriptingWizard2", QStringLiteral("Scripting &Wizard"));
  item(fileNew, "Default2", QStringLiteral("&Default"));
  Save1 = item(file, "Save1", QStringLiteral("&Save"), [this] { SaveBtnClick(); });
  item(file, "SaveAs1", QStringLiteral("Save &As..."), [this] { RxSpeedButton1Click(); });
  file->addSeparator();
  item(file, "Exit1", QStringLiteral("&Exit"), [this] { GetOutClick(); });

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("Edit2"));
  item(edit, "Copy1", QStringLiteral("&Copy"), [this] { Copy1Click(); });
  item(edit, "Paste1", QStringLiteral("&Paste"), [this] { Paste1Click(); });
  item(edit, "Cut1", QStringLiteral("Cu&t"), [this] { Cut1Click(); });
  edit->addSeparator();
  item(edit, "SelectAll1", QStringLiteral("Select &All"), [this] { SelectAll1Click(); });

  QMenu* search = menuBar()->addMenu(QStringLiteral("&Search"));
  search->setObjectName(QStringLiteral("Search1"));
  item(search, "Find1", QStringLiteral("&Find"), {}, QKeySequence(Qt::CTRL | Qt::Key_F));
  item(search, "FindNext1", QStringLiteral("Find &Next"), {}, QKeySequence(Qt::Key_F3));
  search->addSeparator();
  item(search, "SearchReplace1", QStringLiteral("Search / &Replace"), {},
       QKeySequence(Qt::CTRL | Qt::Key_R));

  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("View1"));
  item(view, "ViewlogofcurrentScript1", QStringLiteral("&View log of current Script"));

  QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("Tools1"));
  item(tools, "Performtheselectedscript1", QStringLiteral("&Perform the selected script..."));
  item(tools, "Syntaxchecktheselectedscript1",
       QStringLiteral("&Syntax check the selected script..."), [this] { RxSpeedButton6Click(); });
  tools->addSeparator();
  item(tools, "ApplyVornextoWindowsRegistry1",
       QStringLiteral("&Apply Vornex to Windows Registry..."));

  Power1 = menuBar()->addMenu(QStringLiteral("&Power"));
  Power1->setObjectName(QStringLiteral("Power1"));
  item(Power1, "CreateaSendToscriptfromaserversprofile1",
       QStringLiteral("Create a Schema Script for a Send-To menu Item..."));
  AddthisscripttoExplorersSendTocontextmenu1 =
      item(Power1, "AddthisscripttoExplorersSendTocontextmenu1",
           QStringLiteral("&Add this script to Windows Explorer's \"Send-To\" context menu..."));
  RemovethisscriptfromExplorersSendTocontextmenu1 = item(
      Power1, "RemovethisscriptfromExplorersSendTocontextmenu1",
      QStringLiteral("&Remove this script from Windows Explorer's \"Send-To\" context menu..."));
  Power1->addSeparator();
  CreateaEXEprogramforthescript1 = item(Power1, "CreateaEXEprogramforthescript1",
                                        QStringLiteral("Create a &EXE program for the script..."));
  connect(Power1, &QMenu::aboutToShow, this, &TScriptingEditor::Power1Click);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  item(
      help, "HelpwithCommands1", QStringLiteral("&Help with Commands"), [this] { Button1Click(); },
      QKeySequence(Qt::Key_F1));
  help->addSeparator();
  item(help, "About1", QStringLiteral("About..."));

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  item(PopupMenu2, "Commands1", QStringLiteral("&Commands..."), [this] { Commands1Click(); });
  PopupMenu2->addSeparator();
  item(PopupMenu2, "Dialupentries1", QStringLiteral("&Dialup entries..."),
       [this] { Dialupentries1Click(); });
  item(PopupMenu2, "Hostnames1", QStringLiteral("Host names..."), [this] { Hostnames1Click(); });
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](QPoint at) { PopupMenu2->popup(Memo1->viewport()->mapToGlobal(at)); });
}

void TScriptingEditor::BuildStatusBar() {
  sBar = statusBar();
  sBar->setObjectName(QStringLiteral("sBar"));
  sBar->setSizeGripEnabled(false);
  sBarPanel0 = new QLabel;
  sBarPanel0->setObjectName(QStringLiteral("sBarPanel0"));
  sBarPanel0->setFixedWidth(420);
  sBarPanel1 = new QLabel(QStringLiteral("..."));
  sBarPanel1->setObjectName(QStringLiteral("sBarPanel1"));
  sBarPanel1->setFixedWidth(100);
  for (QLabel* panel : {sBarPanel0, sBarPanel1}) {
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
  }
  Light = new StatusLamp;
  Light->setObjectName(QStringLiteral("Light"));
  sBar->addWidget(sBarPanel0);
  sBar->addWidget(sBarPanel1);
  sBar->addPermanentWidget(Light);
}

bool TScriptingEditor::Guard(const std::function<void()>& command) {
  return RunGuarded(m_prompter, command);
}

void TScriptingEditor::FormCreate() {
  const QString folder = m_platform.ProgramFolder() + QStringLiteral("Scripts");
  QDir().mkpath(folder);  // a failure leaves the list empty
  ServerTypeNames = {
      QStringLiteral("Auto"),  QStringLiteral("UNIX"),        QStringLiteral("NT/Dos"),
      QStringLiteral("OS2"),   QStringLiteral("VMSMultinet"), QStringLiteral("VMSUCX"),
      QStringLiteral("MVS"),   QStringLiteral("Mac"),         QStringLiteral("QVT"),
      QStringLiteral("NCSA"),  QStringLiteral("VM"),          QStringLiteral("VMVPS"),
      QStringLiteral("HP3000")};
  DialEntryNames.clear();
  for (const QString& name : m_platform.DialEntryNames()) {
    DialEntryNames.push_back(LineToBytesLossy(name));
  }
  fList->SetMask(QStringLiteral("*.ftp"));
  fList->SetFolder(folder);
  ListSyncing = false;
  ColouringInProgress = false;
}

void TScriptingEditor::FormShow() {
  Changed = false;
  SetStatusText(1, QStringLiteral("..."));
  SetChangeLamp(false);
  FillDialEntryList();
  EnableSave(Changed);
  if (SplashWindow) {
    SplashWindow->hide();
    SplashWindow->deleteLater();
    SplashWindow.clear();
  }
}

void TScriptingEditor::FormDestroy() { DialEntryNames.clear(); }

void TScriptingEditor::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_shownOnce) return;
  m_shownOnce = true;
  FormShow();
}

QString TScriptingEditor::SettingsFilePath() const {
  return MainSettingsPath(m_platform.SettingsFolder());
}

void TScriptingEditor::RestoreSettings() {
  IniFile ini(SettingsFilePath());
  ini.Load();
  const ScriptMainScreenSettings settings = ReadScriptMainScreen(ini);
  const int listWidth = settings.Panel1_Width;
  Panel1->resize(listWidth, Panel1->height());
  Splitter1->setSizes({listWidth, std::max(width(), 600) - listWidth});
  MPanel1Toggle->setChecked(settings.MPanel1_Maximize);
  if (RestorePlacement(ini, kSettingsSection, *this)) setWindowState(Qt::WindowMaximized);
}

void TScriptingEditor::SaveSettings() {
  IniFile ini(SettingsFilePath());
  ini.Load();
  WriteScriptMainScreen(ini,
                        {Splitter1->sizes().value(0, Panel1->width()), MPanel1Toggle->isChecked()});
  WritePlacement(ini, kSettingsSection, *this);
  ini.Save();
}

QString TScriptingEditor::StatusText(int panel) const {
  return (panel == 0 ? sBarPanel0 : sBarPanel1)->text();
}

void TScriptingEditor::SetStatusText(int panel, const QString& text) {
  (panel == 0 ? sBarPanel0 : sBarPanel1)->setText(text);
}

void TScriptingEditor::SetChangeLamp(bool on) { Light->SetOn(on); }

void TScriptingEditor::MarkChanged() {
  Changed = true;
  SetStatusText(1, QStringLiteral("Changed!"));
  SetChangeLamp(true);
  EnableSave(true);
}

void TScriptingEditor::EnableSave(bool enabled) {
  SaveBtn->setEnabled(enabled);
  Save1->setEnabled(enabled);
}

void TScriptingEditor::ShowUnchanged() {
  Changed = false;
  SetStatusText(1, QStringLiteral("..."));
  SetChangeLamp(false);
}

bool TScriptingEditor::SaveIfChanged(bool ask) {
  if (!Changed) {
    ShowUnchanged();
    return true;
  }
  if (ask &&
      m_prompter.Message(QStringLiteral("The file has changed...\n\nDo you want to save the "
                                        "changed file?"),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    ShowUnchanged();  // No discards the edits
    return true;
  }
  if (ScriptPath.isEmpty()) return RxSpeedButton1Click();
  WriteScriptFile(ScriptPath);
  ShowUnchanged();
  return true;
}

void TScriptingEditor::WriteScriptFile(const QString& path) {
  std::vector<std::string> lines = LinesToBytes(Memo1->Lines());
  ScramblePasswordLines(lines);
  const std::string bytes = JoinScriptLines(lines);
  // The new text goes to a temporary file beside the target, renamed over it once complete, so a
  // failed save leaves the old file whole.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    QString reason = file.errorString();
    file.cancelWriting();
    throw PlatformError(QStringLiteral("Cannot save the script \"%1\":\n%2").arg(path, reason));
  }
}

void TScriptingEditor::ClearListSelection() {
  {
    QSignalBlocker blocker(fList);
    fList->SelectPath(QString());
  }
  fListChange();
}

void TScriptingEditor::ReselectCurrentScript() {
  ListSyncing = true;
  fList->SelectPath(ScriptPath);
  ListSyncing = false;
}

void TScriptingEditor::EnableContentButtons() {
  const bool hasLines = Memo1->LineCount() > 0;
  for (int n : {4, 5, 8, 6, 9, 10, 11, 3}) RxSpeedButton[n]->setEnabled(hasLines);
}

void TScriptingEditor::fListChange() {
  if (ListSyncing) return;
  Guard([this] {
    bool proceed = false;
    try {
      proceed = SaveIfChanged(true);
    } catch (...) {
      ReselectCurrentScript();
      throw;
    }
    if (!proceed) {
      ReselectCurrentScript();
      return;
    }
    struct Finally {
      TScriptingEditor* w;
      ~Finally() {
        w->ShowUnchanged();
        w->EnableContentButtons();
      }
    } finally{this};
    const QString path = fList->SelectedPath();
    if (path.isEmpty()) return;
    Memo1->BeginUpdate();
    struct Resume {
      ScriptMemo* memo;
      ~Resume() {
        memo->MoveCaretToLine(0);
        memo->EndUpdate();
      }
    } resume{Memo1};
    if (QFileInfo::exists(path)) {
      disconnect(Memo1, &QPlainTextEdit::textChanged, this, &TScriptingEditor::Memo1Change);
      struct Reattach {
        TScriptingEditor* w;
        ~Reattach() {
          connect(w->Memo1, &QPlainTextEdit::textChanged, w, &TScriptingEditor::Memo1Change);
        }
      } reattach{this};
      std::vector<std::string> lines = SplitScriptBytes(ReadFileBytes(path.toStdString()));
      UnscrambleMarkedLines(lines);
      Memo1->SetText(TextFromBytes(lines));
      ScriptPath = path;
    }
    ReselectCurrentScript();  // re-reads the list's folder
    ShowUnchanged();
    EnableSave(false);
    QCoreApplication::processEvents();
    ColourAllLines();
    SetStatusText(0, fList->SelectedPath());
  });
}

void TScriptingEditor::SaveBtnClick() {
  if (!SaveIfChanged(false)) return;  // the document stays changed
  ShowUnchanged();
  ReselectCurrentScript();  // re-reads the list's folder
  EnableSave(false);
}

bool TScriptingEditor::RxSpeedButton1Click() {
  SaveDialogRequest request{QStringLiteral("Script files (*.ftp)"), QStringLiteral("ftp"),
                            fList->Folder(), m_saveDialogFileName};
  std::optional<QString> chosen = m_prompter.SaveFileName(request);
  if (!chosen) return false;
  QFileInfo info(*chosen);
  QString name = info.fileName();
  name.replace(QLatin1Char(' '), QLatin1Char('_'));
  const QString path = QDir(info.absolutePath()).filePath(name);
  // The dialog asked about the name as typed; the changed name may be another existing script.
  if (name != info.fileName() && QFileInfo::exists(path) &&
      m_prompter.Message(QStringLiteral("The file \"%1\" already exists.\n\nDo you want to replace "
                                        "it?")
                             .arg(name),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return false;
  }
  WriteScriptFile(path);
  m_saveDialogFileName = name;
  ScriptPath = path;
  ShowUnchanged();
  EnableSave(false);
  ReselectCurrentScript();  // re-reads the list's folder
  return true;
}

void TScriptingEditor::RxSpeedButton4Click() {
  const QString path = fList->SelectedPath();
  if (path.isEmpty()) return;
  if (m_prompter.Message(QStringLiteral("Delete script: \"%1\"?").arg(QFileInfo(path).fileName()),
                         MessageIcon::Confirmation, MessageButtons::YesNo) != MessageAnswer::Yes) {
    return;
  }
  if (!QFile::remove(path)) return;  // a failed deletion is silent
  ScriptPath.clear();
  Changed = false;
  fList->Reread();
}

void TScriptingEditor::RxSpeedButton6Click() {
  std::vector<std::string> lines;
  const QStringList text = Memo1->Lines();
  lines.reserve(static_cast<size_t>(text.size()));
  for (const QString& line : text) lines.push_back(LineToBytesLossy(line));
  SyntaxCheckResult result = CheckScriptSyntax(lines, DialEntryNames);
  if (!result.SyntaxErrorFound) {
    m_prompter.Message(QStringLiteral("No errors found in script!\n\nNote: Command parameters are "
                                      "not validated.\nTry executing the script for such "
                                      "validations!"),
                       MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  Memo1->MoveCaretToLine(result.SyntaxErrorLine);
  const QString line = text.value(result.SyntaxErrorLine);
  Memo1->SetSelectionLength(static_cast<int>(line.size()));
  const QString message =
      result.SyntaxErrorText.empty()
          ? QStringLiteral("Errors occured in this line:\n\n%1\n\nPlease correct and try again!")
                .arg(line)
          : QStringLiteral("Error found: %1\n\n%2\n\nPlease correct and try again!")
                .arg(QString::fromStdString(result.SyntaxErrorText), line);
  m_prompter.Message(message, MessageIcon::Information, MessageButtons::Ok);
}

void TScriptingEditor::ColourLine(int line) {
  if (ColouringInProgress) return;
  ColouringInProgress = true;
  struct Clear {
    ~Clear() { ColouringInProgress = false; }
  } clear;
  if (line < 0 || line >= Memo1->LineCount()) return;
  ColourRule rule = ColourRuleForLine(Utf16View(Memo1->LineText(line)));
  if (rule.kind == ColourKind::Other) return;
  Memo1->BeginUpdate();
  Memo1->ApplyColourRule(line, rule);
  Memo1->CollapseSelection();
  Memo1->EndUpdate();
}

void TScriptingEditor::ColourAllLines() {
  Memo1->BeginUpdate();
  struct End {
    ScriptMemo* memo;
    ~End() {
      memo->MoveCaretToLine(0);
      memo->EndUpdate();
    }
  } end{Memo1};
  Memo1->ApplyColourRulesToAllLines();
}

void TScriptingEditor::Memo1Change() { ColourLine(Memo1->CaretLine()); }

void TScriptingEditor::Memo1KeyPress(QChar) {
  MarkChanged();
  CheckServerTypeLine();
}

void TScriptingEditor::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (KeyMarksChanged(key, modifiers)) MarkChanged();
}

bool TScriptingEditor::eventFilter(QObject* watched, QEvent* event) {
  // Opening a list's own drop-down is no loss of focus.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    FormKeyDown(key->key(), key->modifiers());
  }
  return QMainWindow::eventFilter(watched, event);
}

void TScriptingEditor::GetOutClick() { close(); }

void TScriptingEditor::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  Guard([this, &mayClose] { mayClose = SaveIfChanged(true); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  Guard([this] { SaveSettings(); });
  event->accept();
}

void TScriptingEditor::Copy1Click() { Memo1->copy(); }
void TScriptingEditor::Cut1Click() { Memo1->CutToClipboard(); }
void TScriptingEditor::Paste1Click() { Memo1->PasteFromClipboard(); }
void TScriptingEditor::SelectAll1Click() { Memo1->selectAll(); }

void TScriptingEditor::Button1Click() {
  const QString path = m_platform.ProgramFolder() + QStringLiteral("Vxhelp.html");
  // The desktop's handler is started without waiting, so a missing file is caught here.
  if (QFileInfo(path).isFile() && m_platform.OpenDocument(QUrl::fromLocalFile(path))) return;
  m_prompter.Message(QStringLiteral("Unable to open the HTML file which contains the help !\n\n"
                                    "Please open this file in your Browser:\n\n  Vxhelp.html"),
                     MessageIcon::Error, MessageButtons::Ok);
}

void TScriptingEditor::Power1Click() {
  const bool named = !ScriptPath.trimmed().isEmpty();
  AddthisscripttoExplorersSendTocontextmenu1->setEnabled(named);
  RemovethisscriptfromExplorersSendTocontextmenu1->setEnabled(named);
  CreateaEXEprogramforthescript1->setEnabled(named);
}
