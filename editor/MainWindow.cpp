#include "editor/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPrinter>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "editor/ChangeKeys.h"
#include "editor/CommandNames.h"
#include "editor/FileListBox.h"
#include "editor/FindReplace.h"
#include "editor/GoToLine.h"
#include "editor/LineNumberArea.h"
#include "editor/LiveProblems.h"
#include "editor/PrintProgressWindow.h"
#include "editor/ProblemsPanel.h"
#include "editor/SavedScript.h"
#include "editor/ScriptPrinter.h"
#include "editor/ScriptText.h"
#include "editor/ScriptTextEdit.h"
#include "editor/ScriptsFolder.h"
#include "editor/StatementCompletion.h"
#include "editor/StatementTip.h"
#include "editor/StatusLamp.h"
#include "editor/WindowCommands.h"
#include "platform/AccessibleNames.h"
#include "platform/DocumentWindow.h"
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

namespace {

const QString kSettingsSection = QString::fromLatin1(kScriptMainScreenSection);
const QColor kLightYellow(255, 255, 225);

// The light-yellow ground of the list and the editor, with the dark text of a light palette on
// it whatever the desktop's palette: a dark theme's near-white text would be unreadable there.
void UseLightGround(QPalette& palette) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, kLightYellow);
    palette.setColor(group, QPalette::Text, Qt::black);
    palette.setColor(group, QPalette::WindowText, Qt::black);
  }
  palette.setColor(QPalette::Disabled, QPalette::Base, kLightYellow);
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 110));
}

}  // namespace

MainWindow::MainWindow(Prompter& prompter, Platform& platform, QWidget* parent)
    : QMainWindow(parent), m_prompter(prompter), m_platform(platform) {
  setObjectName(QStringLiteral("ScriptingEditor"));
  m_document = new ScriptDocument(
      QDir(m_platform.DataHome()).filePath(QStringLiteral("vornex/recovery")), 10000, this);
  connect(m_document, &ScriptDocument::changedOnDisk, this,
          [this] { RunCommand([this] { ReactToDiskChange(); }); });
  UpdateTitle();
  resize(760, 520);

  m_scriptList = new FileListBox;
  m_scriptList->setObjectName(QStringLiteral("fList"));
  m_scriptList->setAccessibleName(QStringLiteral("Script files"));
  QPalette listPalette = m_scriptList->palette();
  UseLightGround(listPalette);
  m_scriptList->setPalette(listPalette);

  m_listPanel = new QWidget;
  m_listPanel->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(m_listPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(m_scriptList);

  m_editor = new ScriptTextEdit;
  m_editor->setObjectName(QStringLiteral("Memo1"));
  m_editor->setAccessibleName(QStringLiteral("Script"));
  QPalette editorPalette = m_editor->palette();
  UseLightGround(editorPalette);
  // The selection stays visible while the editor does not have the focus.
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    editorPalette.setColor(QPalette::Inactive, role, editorPalette.color(QPalette::Active, role));
  }
  m_editor->setPalette(editorPalette);
  m_document->SetTextSource([this] { return m_editor->Lines(); });

  m_splitter = new QSplitter(Qt::Horizontal);
  m_splitter->setObjectName(QStringLiteral("Splitter1"));
  m_splitter->addWidget(m_listPanel);
  m_splitter->addWidget(m_editor);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setChildrenCollapsible(false);

  BuildToolBar();
  auto* central = new QWidget;
  auto* centralLayout = new QVBoxLayout(central);
  centralLayout->setContentsMargins(0, 0, 0, 0);
  centralLayout->setSpacing(0);
  centralLayout->addWidget(m_toolbarPanel);
  centralLayout->addWidget(m_splitter, 1);
  setCentralWidget(central);

  BuildMenus();
  BuildStatusBar();
  BuildEditingAids();
  ResolveGroups();
  CheckObjectNames();
  m_findReplace = std::make_unique<FindReplace>(*this, *m_editor, prompter);
  BindCommands();
  // F6 moves the focus on to the next pane: the script list, the editor, the Problems list, the
  // Runs panel.
  auto* nextPane = new QShortcut(QKeySequence(Qt::Key_F6), this);
  connect(nextPane, &QShortcut::activated, this, [this] { FocusNextPane(false); });
  auto* previousPane = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
  connect(previousPane, &QShortcut::activated, this, [this] { FocusNextPane(true); });

  connect(m_scriptList, &FileListBox::selectionChangedByUser, this, &MainWindow::ScriptSelected);
  connect(m_editor, &QPlainTextEdit::textChanged, this, &MainWindow::EditorTextChanged);
  connect(m_editor, &ScriptTextEdit::characterTyped, this, &MainWindow::CharacterTyped);
  // Pasting, cutting, undoing and redoing change the script as typing does; a document whose
  // text changed must not close without the question.
  connect(m_editor, &ScriptTextEdit::textEditedByUser, this, &MainWindow::MarkChanged);
  connect(m_editor, &ScriptTextEdit::mousePressed, this, &MainWindow::EditorPressed);
  connect(m_editor, &ScriptTextEdit::loadProgress, this, [this](qint64 done, qint64 total) {
    if (done < total) {
      statusBar()->showMessage(QStringLiteral("Loading the script: %1 %").arg(done * 100 / total));
    } else {
      statusBar()->clearMessage();
    }
  });
  // As other editors do, a line too long to be edited at ease is named.
  connect(m_editor, &ScriptTextEdit::longLineLoaded, this, [this](int line, int length) {
    statusBar()->showMessage(QStringLiteral("Line %1 holds %L2 characters: editing it is slow.")
                                 .arg(line + 1)
                                 .arg(length),
                             15000);
  });
  qApp->installEventFilter(this);

  PrepareLibrary();
  BuildLiveHelp();
  RestoreSettings();
}

void MainWindow::BuildLiveHelp() {
  m_liveProblems = new LiveProblems(*m_editor, m_dialEntryNames, this);
  auto* problems = new ProblemsPanel(*this, *m_editor, *m_liveProblems);
  // Closed with its button, the list comes back from the View menu, beside the line numbers.
  QAction* toggle = problems->toggleViewAction();
  toggle->setText(QStringLiteral("&Problems"));
  toggle->setObjectName(QStringLiteral("ProblemsItem"));
  for (QObject* holder :
       findChild<QAction*>(QLatin1String(TriggerName::kLineNumbersItem))->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(holder)) menu->addAction(toggle);
  }
  new StatementTip(*m_editor, *m_liveProblems);
  connect(new StatementCompletion(*m_editor), &StatementCompletion::completed, this,
          &MainWindow::MarkChanged);
  m_lineNumbers = new LineNumberArea(*m_editor);
}

void MainWindow::ShowLineNumbers(bool shown) {
  m_lineNumbers->SetShown(shown);
  findChild<QAction*>(QLatin1String(TriggerName::kLineNumbersItem))->setChecked(shown);
}

MainWindow::~MainWindow() {
  disconnect(m_focusWatch);
  qApp->removeEventFilter(this);
}

void MainWindow::BindCommands() {
  AddCommand(Command::Save, [this] { Save(); });
  AddCommand(Command::SaveAs, [this] { SaveAs(); });
  AddCommand(Command::RemoveScript, [this] { RemoveScript(); });
  AddCommand(Command::CheckSyntax, [this] { CheckSyntax(); });
  AddCommand(Command::Help, [this] { OpenHelp(); });
  AddCommand(Command::Exit, [this] { close(); });
  AddCommand(Command::Copy, [this] { m_editor->copy(); });
  AddCommand(Command::Cut, [this] { m_editor->CutToClipboard(); });
  AddCommand(Command::Paste, [this] { m_editor->PasteFromClipboard(); });
  AddCommand(Command::SelectAll, [this] { m_editor->selectAll(); });
  AddCommand(Command::CommandList, [this] { ShowCommandList(); });
  AddCommand(Command::DialEntryList, [this] { ShowDialEntryList(); });
  AddCommand(Command::ServerTypeList, [this] { ShowServerTypeList(); });
  AddCommand(Command::Print, [this] { Print(); });
  AddCommand(Command::ChangeBackground, [this] { ChangeBackground(); });
  AddCommand(Command::Undo, [this] { UndoOrRedo(true); });
  AddCommand(Command::Redo, [this] { UndoOrRedo(false); });
  AddCommand(Command::RereadList, [this] { m_scriptList->Reread(); });
  AddCommand(Command::Find, [this] { m_findReplace->ShowFind(); });
  AddCommand(Command::FindNext, [this] { m_findReplace->FindNext(); });
  AddCommand(Command::Replace, [this] { m_findReplace->ShowReplace(); });
  AddCommand(Command::GoToLine, [this] { GoToLine(*m_editor, m_prompter); });
  AddCommand(Command::LineNumbers, [this] {
    ShowLineNumbers(!m_lineNumbers->Shown());
    SaveSettings();
  });
}

void MainWindow::FocusNextPane(bool backwards) {
  std::vector<QWidget*> panes = {m_scriptList, m_editor};
  if (auto* problems = findChild<QWidget*>(QStringLiteral("ProblemsList"));
      problems && problems->isVisible()) {
    panes.push_back(problems);
  }
  if (auto* runs = findChild<QWidget*>(QStringLiteral("RunTabs")); runs && runs->isVisible()) {
    panes.push_back(runs);
  }
  const QWidget* focus = QApplication::focusWidget();
  std::size_t at = 0;
  while (at < panes.size() && !(focus && (focus == panes[at] || panes[at]->isAncestorOf(focus)))) {
    ++at;
  }
  const std::size_t n = panes.size();
  const std::size_t next = at == n ? 0 : backwards ? (at + n - 1) % n : (at + 1) % n;
  QWidget* pane = panes[next];
  // A tab widget's own focus is its tab bar: the pane's content takes it.
  if (auto* tabs = qobject_cast<QTabWidget*>(pane); tabs && tabs->currentWidget()) {
    tabs->currentWidget()->setFocus(Qt::TabFocusReason);
    if (tabs->currentWidget()->isAncestorOf(QApplication::focusWidget())) return;
  }
  pane->setFocus(Qt::TabFocusReason);
}

void MainWindow::PrepareLibrary() {
  const QString folder = ScriptsFolder(m_platform);
  QDir().mkpath(folder);  // a failure leaves the list empty
  m_dialEntryNames.clear();
  for (const QString& name : m_platform.DialEntryNames()) {
    m_dialEntryNames.push_back(LineToBytesLossy(name));
  }
  m_scriptList->SetMask(QStringLiteral("*.ftp"));
  m_scriptList->SetFolder(folder);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (m_shownOnce) return;
  m_shownOnce = true;
  FirstShow();
}

void MainWindow::FirstShow() {
  // Once every subsystem added its controls.
  NameForScreenReaders(*this);
  MarkUnchanged();
  // Typing at once goes into the script.
  m_editor->setFocus(Qt::OtherFocusReason);
  FillDialEntryList();
  if (m_splash) {
    m_splash->hide();
    m_splash.reset();
  }
  // What an editor that ended without saving left behind, once the window is up.
  QTimer::singleShot(0, this, [this] { RunCommand([this] { OfferRecoveries(); }); });
}

void MainWindow::SetSplashScreen(std::unique_ptr<QWidget> splash) { m_splash = std::move(splash); }

QString MainWindow::SettingsFilePath() const {
  return MainSettingsPath(m_platform.SettingsFolder());
}

void MainWindow::RestoreSettings() {
  IniFile ini(SettingsFilePath());
  ini.Load();
  const ScriptMainScreenSettings settings = ReadScriptMainScreen(ini);
  m_listPanel->resize(settings.listWidth, m_listPanel->height());
  m_splitter->setSizes({settings.listWidth, std::max(width(), 600) - settings.listWidth});
  m_toolbarPanelToggle->setChecked(settings.toolbarPanelMaximized);
  ShowLineNumbers(settings.lineNumbers);
  if (ini.Value(kSettingsSection, QStringLiteral("NormPos")).isEmpty()) {
    // First start: centred on the screen's free area, at two thirds of it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect free = screen->availableGeometry();
      QRect frame(0, 0, free.width() * 2 / 3, free.height() * 2 / 3);
      frame.moveCenter(free.center());
      setGeometry(frame);
    }
  }
  if (RestorePlacement(ini, kSettingsSection, *this)) setWindowState(Qt::WindowMaximized);
}

void MainWindow::SaveSettings() {
  IniFile ini(SettingsFilePath());
  ini.Load();
  WriteScriptMainScreen(ini, {m_splitter->sizes().value(0, m_listPanel->width()),
                              m_toolbarPanelToggle->isChecked(), m_lineNumbers->Shown()});
  WritePlacement(ini, kSettingsSection, *this);
  ini.Save();
}

QString MainWindow::StatusText(int panel) const {
  return (panel == 0 ? m_pathPanel : m_changePanel)->text();
}

void MainWindow::SetStatusText(int panel, const QString& text) {
  (panel == 0 ? m_pathPanel : m_changePanel)->setText(text);
}

QString MainWindow::SelectedScriptPath() const { return m_scriptList->SelectedPath(); }

void MainWindow::ShowCaretPlace() {
  const QTextCursor cursor = m_editor->textCursor();
  m_caretPanel->setText(QStringLiteral("Ln %1, Col %2")
                            .arg(cursor.blockNumber() + 1)
                            .arg(cursor.positionInBlock() + 1));
}

void MainWindow::UndoOrRedo(bool undo) {
  if (undo ? m_editor->UndoEdit() : m_editor->RedoEdit()) MarkChanged();
}

void MainWindow::CheckSyntax() {
  std::vector<std::string> lines;
  const QStringList text = m_editor->Lines();
  lines.reserve(static_cast<size_t>(text.size()));
  for (const QString& line : text) lines.push_back(LineToBytesLossy(line));
  SyntaxCheckResult result = CheckScriptSyntax(lines, m_dialEntryNames);
  if (!result.SyntaxErrorFound) {
    m_prompter.Message(QStringLiteral("No errors found in script!\n\nNote: Command parameters are "
                                      "not validated.\nTry executing the script for such "
                                      "validations!"),
                       MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  m_editor->MoveCaretToLine(result.SyntaxErrorLine);
  const QString line = text.value(result.SyntaxErrorLine);
  m_editor->SetSelectionLength(static_cast<int>(line.size()));
  const QString message =
      result.SyntaxErrorText.empty()
          ? QStringLiteral("Errors occured in this line:\n\n%1\n\nPlease correct and try again!")
                .arg(line)
          : QStringLiteral("Error found: %1\n\n%2\n\nPlease correct and try again!")
                .arg(QString::fromStdString(result.SyntaxErrorText), line);
  m_prompter.Message(message, MessageIcon::Information, MessageButtons::Ok);
  activateWindow();
  m_editor->setFocus();  // to mend the line at once
}

void MainWindow::ColourLine(int line) {
  const auto colouring = m_colouring.Enter();
  if (!colouring) return;
  if (line < 0 || line >= m_editor->LineCount()) return;
  ColourRule rule = ColourRuleForLine(Utf16View(m_editor->LineText(line)));
  if (rule.kind == ColourKind::Other) return;
  // One line's formats invalidate that line alone, so nothing is suspended around them: resuming
  // repaints would repaint the whole editor for every key typed.
  m_editor->ApplyColourRule(line, rule);
  m_editor->CollapseSelection();
}

void MainWindow::ColourAllLines() {
  m_editor->BeginUpdate();
  const auto end = qScopeGuard([this] {
    m_editor->MoveCaretToLine(0);
    m_editor->EndUpdate();
  });
  m_editor->ApplyColourRulesToAllLines();
}

void MainWindow::EditorTextChanged() { ColourLine(m_editor->CaretLine()); }

void MainWindow::CharacterTyped() {
  MarkChanged();
  OfferServerTypeMenu();
}

void MainWindow::KeyWentDown(int key, Qt::KeyboardModifiers modifiers) {
  if (KeyMarksChanged(key, modifiers)) MarkChanged();
}

bool MainWindow::KeepsItsKeys(const QObject* widget) {
  for (; widget != nullptr; widget = widget->parent()) {
    if (widget->property(kKeepsItsKeys).toBool()) return true;
  }
  return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The window sees every key going down in any of its controls before the control does.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key that a widget ignores goes on to the widgets that hold it, as the same event: one
    // that began in a widget keeping its keys stays its own on the way.
    const KeySeen seen{key, key->timestamp(), key->key()};
    if (KeepsItsKeys(watched)) {
      m_keptKey = seen;
    } else if (!(seen == m_keptKey)) {
      KeyWentDown(key->key(), key->modifiers());
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  bool mayClose = false;
  bool discarded = false;
  RunCommand([this, &mayClose, &discarded] { mayClose = SaveIfChanged(true, &discarded); });
  for (const auto& check : m_closeChecks) {
    if (mayClose) RunCommand([&check, &mayClose] { mayClose = check(); });
  }
  if (!mayClose) {
    // The edits were to go with the window; the window stays, and so do they.
    event->ignore();
    return;
  }
  if (discarded) MarkUnchanged();
  RunCommand([this] { SaveSettings(); });
  event->accept();
}

void MainWindow::OpenHelp() {
  const QString path = m_platform.ProgramFolder() + QStringLiteral("Vxhelp.html");
  if (!QFileInfo(path).isFile()) {
    m_prompter.Message(QStringLiteral("Unable to open the HTML file which contains the help !\n\n"
                                      "Please open this file in your Browser:\n\n  %1")
                           .arg(path),
                       MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  // Without a desktop handler that works, the help shows in a window of the program's own.
  m_platform.OpenDocument(QUrl::fromLocalFile(path), [path, window = QPointer(this)] {
    if (window) ShowDocumentWindow(path, true, window);
  });
}

void MainWindow::EnablePowerItems() {
  const bool saved = IsSavedScriptPath(ScriptPath());
  for (QAction* item : m_savedScriptItems) item->setEnabled(saved);
}

void MainWindow::Print() {
  QPrinter printer(QPrinter::HighResolution);
  if (!m_prompter.ChoosePrinter(printer)) return;
  // The screen font in points, so that it prints at the size it shows.
  QFont font = m_editor->font();
  if (font.pointSizeF() <= 0) font.setPointSizeF(font.pixelSize() * 72.0 / m_editor->logicalDpiY());
  PrintedScript script{m_editor->Lines(), {}, font, ScriptPath(), QDateTime::currentDateTime()};
  for (int line = 0; line < script.lines.size(); ++line) {
    script.formats.push_back(m_editor->FormatRanges(line));
  }
  PrintProgressWindow progress(this);
  progress.show();
  const auto atStart = qScopeGuard([this] { m_editor->MoveCaretToLine(0); });
  const int pages = PrintScript(printer, script, [&progress](const QString& status, int page) {
    return progress.Report(status, page);
  });
  if (pages < 0) statusBar()->showMessage(QStringLiteral("Printing cancelled"), 10000);
}

void MainWindow::ChangeBackground() {
  const std::optional<QString> chosen =
      m_prompter.OpenImageName(QStringLiteral("Select a background image..."));
  if (!chosen) return;
  QImageReader reader(*chosen);
  const QImage picture = reader.read();
  if (picture.isNull()) {
    throw PlatformError(
        QStringLiteral("Cannot read the picture \"%1\":\n%2").arg(*chosen, reader.errorString()));
  }
  // Tiled over the panel, as a fill picture is.
  QPalette palette = m_toolbarPanel->palette();
  palette.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(picture)));
  m_toolbarPanel->setPalette(palette);
  m_toolbarPanel->setAutoFillBackground(true);
}
