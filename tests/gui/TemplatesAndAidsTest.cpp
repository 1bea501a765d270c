#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "editor/FileListBox.h"
#include "editor/ScriptMemo.h"
#include "editor/ScriptingEditorF.h"
#include "editor/StatusLamp.h"
#include "generate/TemplateCommands.h"
#include "tests/gui/FakePlatform.h"
#include "tests/gui/FakePrompter.h"
#include "tests/gui/TestFiles.h"

namespace {

const CharStyle kBlueBold{StyleColour::Blue, true};
const QString kSaveQuestion =
    QStringLiteral("The file has changed...\n\nDo you want to save the changed file?");
constexpr int kContentButtons[] = {3, 4, 5, 6, 8, 9, 10, 11};

QStringList Fixture(const char* name) {
  QStringList lines =
      QString::fromLatin1(ReadBytes(QStringLiteral(VX_FIXTURES "/") + QLatin1String(name)))
          .split(QLatin1Char('\n'));
  lines.removeLast();  // after the last line end
  return lines;
}

}  // namespace

class TemplatesAndAidsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  FakePrompter m_prompter;
  FakePlatform m_platform;
  std::unique_ptr<TScriptingEditor> m_w;

  QString ScriptFile(const QString& name) const {
    return m_dir->filePath(QStringLiteral("Scripts/") + name);
  }
  ScriptMemo* Memo() const { return m_w->Memo1; }
  QAction* Action(const char* name) const {
    return m_w->findChild<QAction*>(QString::fromLatin1(name));
  }

  void Load(const QString& name, const QByteArray& bytes) {
    WriteBytes(ScriptFile(name), bytes);
    m_w->fList->Reread();
    const QList<QListWidgetItem*> items = m_w->fList->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    m_w->fList->setCurrentItem(items.front());
    QCOMPARE(m_w->ScriptPath, ScriptFile(name));
  }

  void ContentButtonsAre(bool enabled) {
    for (int n : kContentButtons) {
      QVERIFY2(m_w->RxSpeedButton[n]->isEnabled() == enabled, qPrintable(QString::number(n)));
    }
  }

  void IsTheDefaultDocument() {
    QCOMPARE(Memo()->Lines(), Fixture("default-template.txt"));
    QVERIFY(m_w->ScriptPath.isEmpty());
    QVERIFY(m_w->Changed);
    QCOMPARE(m_w->StatusText(0), QString());
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
    QVERIFY(m_w->Light->IsOn());
    QVERIFY(m_w->SaveBtn->isEnabled());
    QVERIFY(m_w->fList->SelectedPath().isEmpty());
    QCOMPARE(Memo()->CaretLine(), 0);
    QCOMPARE(Memo()->StyleAt(0, 0).colour, StyleColour::Red);  // the first comment
    QCOMPARE(Memo()->StyleAt(5, 0), kBlueBold);                // Host=
  }

  // Puts the caret at a line's column.
  void PlaceCaret(int line, int column) {
    Memo()->MoveCaretToLine(line);
    QTextCursor c = Memo()->textCursor();
    c.setPosition(c.position() + column);
    Memo()->setTextCursor(c);
  }

  // Chooses an entry of a list as a click in its drop-down does.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->textActivated(list->itemText(index));
  }

  QAction* ServerEntry(const QString& caption) const {
    for (QAction* a : m_w->ServersMenu->actions()) {
      if (a->text() == caption) return a;
    }
    return nullptr;
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompter = FakePrompter();
    m_platform = FakePlatform();
    m_platform.PlaceIn(m_dir->path());
    m_platform.dialEntries = {QStringLiteral("Office"), QStringLiteral("Home line")};
    m_w = std::make_unique<TScriptingEditor>(m_prompter, m_platform);
    InstallTemplateCommands(*m_w);
    m_w->show();
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    Memo()->setFocus();
  }

  void cleanup() {
    m_w->Changed = false;  // closing must not ask
    m_w.reset();
    m_dir.reset();
  }

  // Runs first: the drop point is the program's own state.
  void listsDropAtTheLastPressInTheEditor() {
    QCOMPARE(ListDropPoint, QPoint(0, 0));
    for (QComboBox* list : {m_w->ComboBox1, m_w->ComboBox2, m_w->ComboBox3}) {
      QVERIFY(!list->isVisible());
      QCOMPARE(list->width(), 145);
      QVERIFY(list->isEditable());
    }
    QCOMPARE(m_w->ComboBox1->maxVisibleItems(), 30);
    Action("Commands1")->trigger();
    QVERIFY(m_w->ComboBox1->isVisible());
    QCOMPARE(m_w->ComboBox1->pos(), QPoint(0, 0));
    m_w->ComboBox1->hidePopup();

    QTest::mouseClick(Memo()->viewport(), Qt::RightButton, {}, QPoint(30, 20));
    const QPoint expected(30 + m_w->Panel1->width(), 20 + m_w->ToolBar1->height());
    QCOMPARE(ListDropPoint, expected);
    Action("Hostnames1")->trigger();
    QCOMPARE(m_w->ComboBox3->pos(), expected);
    QVERIFY(m_w->ComboBox3->isVisible());
    m_w->ComboBox3->hidePopup();
  }

  void theMenusHoldTheirItemsInOrder() {
    QStringList popup;
    for (QAction* a : m_w->PopupMenu1->actions()) popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, (QStringList{"&Empty document", "Scripting &Wizard", "&Default settings", "-",
                                 "&Create a Send-To menu item Script..."}));
    QCOMPARE(m_w->RxSpeedButton[2]->menu(), m_w->PopupMenu1);
    auto* fileNew = m_w->findChild<QMenu*>(QStringLiteral("New1"));
    QStringList names;
    for (QAction* a : fileNew->actions()) names << a->objectName();
    QCOMPARE(names, (QStringList{"Emptydocument2", "ScriptingWizard2", "Default2"}));
    QStringList context;
    for (QAction* a : m_w->PopupMenu2->actions()) context << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(context, (QStringList{"&Commands...", "-", "&Dialup entries...", "Host names..."}));
    QCOMPARE(m_w->ComboBox2->count(), 2);  // the dial-up entries, filled at the first show
    QCOMPARE(m_w->ComboBox3->itemText(0), QStringLiteral("Automatic detect"));
    QCOMPARE(m_w->ComboBox1->count(), 66);
  }

  void defaultOnAnEmptyEditorAsksNothingAndLeavesTheButtonsDisabled() {
    Action("Default2")->trigger();
    QVERIFY(m_prompter.messages.isEmpty());
    IsTheDefaultDocument();
    ContentButtonsAre(false);  // they follow the line count before the template came in
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("new.ftp")));
    m_w->SaveBtnClick();  // an unnamed document goes through Save As
    QCOMPARE(m_prompter.saveRequests.size(), 1);
    QVERIFY(QFile::exists(ScriptFile(QStringLiteral("new.ftp"))));
  }

  void defaultOnALoadedScriptKeepsTheButtonsEnabled() {
    Load(QStringLiteral("a.ftp"), "connect\r\n");
    Action("Default1")->trigger();
    QVERIFY(m_prompter.messages.isEmpty());
    IsTheDefaultDocument();
    ContentButtonsAre(true);
  }

  void defaultOnAChangedScriptSavesOrDropsItsEdits() {
    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
      Load(QStringLiteral("a.ftp"), "connect\r\n");
      PlaceCaret(0, 7);
      QTest::keyClicks(Memo(), "ed");
      m_prompter.messages.clear();
      m_prompter.answers.push_back(answer);
      RxSpeedButton2Click(*m_w);
      QCOMPARE(m_prompter.messages.size(), 1);
      QCOMPARE(m_prompter.messages[0].text, kSaveQuestion);
      QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))),
               answer == MessageAnswer::Yes ? QByteArray("connected\r\n") : "connect\r\n");
      IsTheDefaultDocument();
      m_w->Changed = false;
    }
  }

  void defaultTwiceAsksAndACancelledSaveAsStopsIt() {
    RxSpeedButton2Click(*m_w);
    PlaceCaret(1, 0);
    QTest::keyClicks(Memo(), "; mine");
    // Yes goes through Save As, because the template has no name; cancelling it stops Default.
    m_prompter.answers.push_back(MessageAnswer::Yes);
    m_prompter.saveNames.push_back(QString());
    RxSpeedButton2Click(*m_w);
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.saveRequests.size(), 1);
    QCOMPARE(Memo()->LineText(1), QStringLiteral("; mine"));
    QVERIFY(m_w->Changed);
    // Answered with a name, it saves the edited template and starts afresh.
    m_prompter.answers.push_back(MessageAnswer::Yes);
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("edited.ftp")));
    RxSpeedButton2Click(*m_w);
    QVERIFY(ReadBytes(ScriptFile(QStringLiteral("edited.ftp"))).contains("; mine\r\n"));
    IsTheDefaultDocument();
  }

  void aFailedSaveStopsTheNewDocument() {
    WriteBytes(m_dir->filePath(QStringLiteral("blocker")), "");
    Load(QStringLiteral("a.ftp"), "connect\r\n");
    m_w->ScriptPath = m_dir->filePath(QStringLiteral("blocker/a.ftp"));  // cannot be written
    QTest::keyClicks(Memo(), "x");
    m_prompter.answers = {MessageAnswer::Yes, MessageAnswer::Ok, MessageAnswer::Yes,
                          MessageAnswer::Ok};
    Action("Default1")->trigger();
    Action("Emptydocument1")->trigger();
    QCOMPARE(m_prompter.messages.size(), 4);  // each: the question, then the save's error
    QCOMPARE(m_prompter.messages[1].icon, MessageIcon::Error);
    QCOMPARE(Memo()->Lines(), QStringList{QStringLiteral("xconnect")});
    QVERIFY(m_w->Changed);
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
  }

  void emptyDocumentAfterDefaultAsksAndEmptiesUnchanged() {
    RxSpeedButton2Click(*m_w);
    m_prompter.answers.push_back(MessageAnswer::No);
    Action("Emptydocument2")->trigger();  // only triggers the item of the "New script..." menu
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.messages[0].text, kSaveQuestion);
    QCOMPARE(Memo()->LineCount(), 0);
    QVERIFY(m_w->ScriptPath.isEmpty());
    QVERIFY(!m_w->Changed);
    QCOMPARE(m_w->StatusText(0), QString());
    QCOMPARE(m_w->StatusText(1), QString());
    QVERIFY(!m_w->Light->IsOn());
    QVERIFY(!m_w->SaveBtn->isEnabled());
    ContentButtonsAre(true);  // the template's lines were there when the list was re-read
  }

  void aTemplateSplitsTheLineAndLeavesTheCaretBelowIt() {
    Load(QStringLiteral("a.ftp"), "abcdef\r\n");
    PlaceCaret(0, 3);
    Choose(m_w->ComboBox1, 0);
    QCOMPARE(Memo()->Lines(), (QStringList{"abcHOST=\"<ftp server name>\"", "def"}));
    QCOMPARE(Memo()->CaretLine(), 1);
    QCOMPARE(Memo()->textCursor().positionInBlock(), 0);
    QVERIFY(!m_w->ComboBox1->isVisible());
    QVERIFY(m_w->Changed);  // an insertion is a change that closing must ask about
    QVERIFY(Memo()->hasFocus());

    // On a line of its own the template is coloured as it is inserted.
    PlaceCaret(1, 0);
    Choose(m_w->ComboBox1, 8);  // CONNECT
    QCOMPARE(Memo()->LineText(1), QStringLiteral("CONNECT"));
    QCOMPARE(Memo()->StyleAt(1, 0), kBlueBold);
    QCOMPARE(Memo()->LineText(2), QStringLiteral("def"));
  }

  void namesReplaceTheSelectionBareAndTypingIntoAListInserts() {
    Load(QStringLiteral("a.ftp"), "abcdef\r\n");
    PlaceCaret(0, 2);
    Memo()->SetSelectionLength(2);
    Action("Dialupentries1")->trigger();
    QVERIFY(m_w->ComboBox2->isVisible());
    m_w->ComboBox2->hidePopup();
    Choose(m_w->ComboBox2, 1);
    QCOMPARE(Memo()->Lines(), QStringList{QStringLiteral("abHome lineef")});
    QVERIFY(!m_w->ComboBox2->isVisible());
    Choose(m_w->ComboBox3, 2);
    QCOMPARE(Memo()->Lines(), QStringList{QStringLiteral("abHome lineNT/Dosef")});
    // A character typed into a list's text field is a change of its text.
    Action("Hostnames1")->trigger();
    m_w->ComboBox3->hidePopup();
    m_w->ComboBox3->lineEdit()->clear();
    QTest::keyClick(m_w->ComboBox3->lineEdit(), 'z');
    QCOMPARE(Memo()->LineText(0), QStringLiteral("abHome lineNT/Doszef"));
    QVERIFY(!m_w->ComboBox3->isVisible());
  }

  void listsHideWhenTheFocusLeaves() {
    // The drop-downs are closed, and the window made active again, before the focus moves.
    auto closeDropDown = [this](QComboBox* list) {
      list->hidePopup();
      m_w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(m_w.get()));
    };
    Action("Commands1")->trigger();
    closeDropDown(m_w->ComboBox1);
    Memo()->setFocus(Qt::MouseFocusReason);
    QVERIFY(m_w->ComboBox1->isVisible());
    m_w->fList->setFocus(Qt::MouseFocusReason);  // the editor loses the focus
    QVERIFY(!m_w->ComboBox1->isVisible());

    Action("Dialupentries1")->trigger();
    closeDropDown(m_w->ComboBox2);
    m_w->ComboBox2->setFocus(Qt::MouseFocusReason);
    QVERIFY(m_w->ComboBox2->isVisible());
    Memo()->setFocus(Qt::MouseFocusReason);
    QVERIFY(!m_w->ComboBox2->isVisible());
  }

  void typingOnAServerTypeLineOffersTheMenu_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("offered");
    QTest::newRow("upper case") << "SERVERTYPE=" << true;
    QTest::newRow("lower case with spaces") << "servertype = " << true;
    QTest::newRow("indented by spaces") << "   ServerType=" << true;
    QTest::newRow("a tab") << "\tSERVERTYPE=" << false;
    QTest::newRow("a quoted value") << "SERVERTYPE=\"UNIX\"" << false;
    QTest::newRow("another setting") << "HOST=" << false;
  }

  void typingOnAServerTypeLineOffersTheMenu() {
    QFETCH(QString, line);
    QFETCH(bool, offered);
    Memo()->SetLines({line});
    PlaceCaret(0, static_cast<int>(line.size()));
    QTest::keyClick(Memo(), Qt::Key_X);
    QCOMPARE(m_w->ServersMenu->isVisible(), offered);
    QCOMPARE(Memo()->LineText(0), line + QLatin1Char('x'));  // the character is not swallowed
    m_w->ServersMenu->hide();
  }

  void choosingAServerTypeCompletesTheLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("result");
    QTest::newRow("keeps what precedes the first =") << "servertype = x"
                                                     << "NT/Dos"
                                                     << "servertype =\"NT/Dos\"";
    QTest::newRow("OS2") << "SERVERTYPE="
                         << "OS2"
                         << "SERVERTYPE=\"OS2\"";
    QTest::newRow("caption and name differ") << "ServerType=a=b"
                                             << "VMS Multinet"
                                             << "ServerType=\"VMSMultinet\"";
    QTest::newRow("no = at all") << "abc"
                                 << "&Automatix detect"
                                 << "\"Auto\"";
  }

  void choosingAServerTypeCompletesTheLine() {
    QFETCH(QString, line);
    QFETCH(QString, entry);
    QFETCH(QString, result);
    Memo()->SetLines({QStringLiteral("connect"), line});
    PlaceCaret(1, 1);
    QAction* a = ServerEntry(entry);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(Memo()->Lines(), (QStringList{"connect", result}));
    if (result.startsWith(QLatin1String("servertype="), Qt::CaseInsensitive)) {
      QCOMPARE(Memo()->StyleAt(1, 0), kBlueBold);
    }
  }

  void powerItemsNeedASavedScript() {
    const QList<QAction*> items = {m_w->AddthisscripttoExplorersSendTocontextmenu1,
                                   m_w->RemovethisscriptfromExplorersSendTocontextmenu1,
                                   m_w->CreateaEXEprogramforthescript1};
    auto opened = [this] { QMetaObject::invokeMethod(m_w->Power1, "aboutToShow"); };
    RxSpeedButton2Click(*m_w);
    opened();
    for (QAction* a : items) QVERIFY(!a->isEnabled());
    QVERIFY(Action("CreateaSendToscriptfromaserversprofile1")->isEnabled());
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("named.ftp")));
    QVERIFY(m_w->RxSpeedButton1Click());
    opened();
    for (QAction* a : items) QVERIFY(a->isEnabled());
    m_w->ScriptPath = QStringLiteral(" \t ");
    opened();
    for (QAction* a : items) QVERIFY(!a->isEnabled());
  }
};

QTEST_MAIN(TemplatesAndAidsTest)
#include "TemplatesAndAidsTest.moc"
