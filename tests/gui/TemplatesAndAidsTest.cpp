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

#include "editor/CommandGroups.h"
#include "editor/StatusLamp.h"
#include "generate/TemplateCommands.h"
#include "tests/support/MainWindowFixture.h"

namespace {

const CharStyle kBlueBold{StyleColour::Blue, true};
const QString kSaveQuestion =
    QStringLiteral("The file has changed...\n\nDo you want to save the changed file?");

}  // namespace

class TemplatesAndAidsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  MainWindow* m_w = nullptr;

  QString ScriptFile(const QString& name) const { return m_f->ScriptFile(name); }
  ScriptTextEdit* Editor() const { return &m_f->Editor(); }
  QAction* Action(const char* name) const { return &m_f->Action(name); }
  QComboBox* List(const char* name) const { return &m_f->Find<QComboBox>(name); }
  QComboBox* CommandList() const { return List("ComboBox1"); }
  QComboBox* DialEntryList() const { return List("ComboBox2"); }
  QComboBox* ServerTypeList() const { return List("ComboBox3"); }
  QMenu* Menu(const char* name) const { return &m_f->Find<QMenu>(name); }

  void Load(const QString& name, const QByteArray& bytes) {
    m_f->AddScript(name, bytes);
    m_f->Select(name);
    QCOMPARE(m_w->ScriptPath(), ScriptFile(name));
  }

  void ContentButtonsAre(bool enabled) {
    for (const char* name : kContentButtons) {
      QVERIFY2(m_f->Button(name).isEnabled() == enabled, name);
    }
  }

  void IsTheDefaultDocument() {
    QCOMPARE(Editor()->Lines(), FixtureLines("default-template.txt"));
    QVERIFY(m_w->ScriptPath().isEmpty());
    QVERIFY(m_w->IsChanged());
    QCOMPARE(m_w->StatusText(0), QString());
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
    QVERIFY(m_f->Find<StatusLamp>("Light").IsOn());
    QVERIFY(m_f->Button(TriggerName::kSaveButton).isEnabled());
    QVERIFY(m_w->SelectedScriptPath().isEmpty());
    QCOMPARE(Editor()->CaretLine(), 0);
    QCOMPARE(Editor()->StyleAt(0, 0).colour, StyleColour::Red);  // the first comment
    QCOMPARE(Editor()->StyleAt(5, 0), kBlueBold);                // Host=
  }

  // Puts the caret at a line's column.
  void PlaceCaret(int line, int column) {
    Editor()->MoveCaretToLine(line);
    QTextCursor c = Editor()->textCursor();
    c.setPosition(c.position() + column);
    Editor()->setTextCursor(c);
  }

  // Chooses an entry of a list as a click in its drop-down does.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->textActivated(list->itemText(index));
  }

  QAction* ServerEntry(const QString& caption) const {
    for (QAction* a : Menu("ServersMenu")->actions()) {
      if (a->text() == caption) return a;
    }
    return nullptr;
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->platform.dialEntries = {QStringLiteral("Office"), QStringLiteral("Home line")};
    m_w = &m_f->Open(AddTemplateCommands);
    m_w->show();
    m_w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w));
    Editor()->setFocus();
  }

  void cleanup() { m_f.reset(); }

  void listsDropAtTheLastPressInTheEditor() {
    QCOMPARE(m_w->ListDropPoint(), QPoint(0, 0));
    for (QComboBox* list : {CommandList(), DialEntryList(), ServerTypeList()}) {
      QVERIFY(!list->isVisible());
      QCOMPARE(list->width(), 145);
      QVERIFY(list->isEditable());
    }
    QCOMPARE(CommandList()->maxVisibleItems(), 30);
    Action(TriggerName::kCommandListItem)->trigger();
    QVERIFY(CommandList()->isVisible());
    QCOMPARE(CommandList()->pos(), QPoint(0, 0));
    CommandList()->hidePopup();

    QTest::mouseClick(Editor()->viewport(), Qt::RightButton, {}, QPoint(30, 20));
    const QPoint expected(30 + m_f->Find<QWidget>("Panel1").width(),
                          20 + m_f->Find<QWidget>("ToolBar1").height());
    QCOMPARE(m_w->ListDropPoint(), expected);
    Action(TriggerName::kServerTypeListItem)->trigger();
    QCOMPARE(ServerTypeList()->pos(), expected);
    QVERIFY(ServerTypeList()->isVisible());
    ServerTypeList()->hidePopup();
  }

  void theMenusHoldTheirItemsInOrder() {
    QStringList popup;
    for (QAction* a : Menu(TriggerName::kNewScriptMenu)->actions())
      popup << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(popup, (QStringList{"&Empty document", "Scripting &Wizard", "&Default settings", "-",
                                 "&Create a Send-To menu item Script..."}));
    QCOMPARE(m_f->Button(TriggerName::kNewScriptButton).menu(), Menu(TriggerName::kNewScriptMenu));
    QMenu* fileNew = Menu(TriggerName::kNewMenu);
    QStringList names;
    for (QAction* a : fileNew->actions()) names << a->objectName();
    QCOMPARE(names, (QStringList{TriggerName::kEmptyDocumentItem, TriggerName::kWizardItem,
                                 TriggerName::kDefaultItem}));
    QStringList context;
    for (QAction* a : Menu(TriggerName::kEditorMenu)->actions())
      context << (a->isSeparator() ? "-" : a->text());
    QCOMPARE(context, (QStringList{"&Commands...", "-", "&Dialup entries...", "Host names..."}));
    QCOMPARE(DialEntryList()->count(), 2);  // the dial-up entries, filled at the first show
    QCOMPARE(ServerTypeList()->itemText(0), QStringLiteral("Automatic detect"));
    QCOMPARE(CommandList()->count(), 66);
  }

  void defaultOnAnEmptyEditorAsksNothingAndLeavesTheButtonsDisabled() {
    Action(TriggerName::kDefaultItem)->trigger();
    QVERIFY(m_f->prompter.messages.isEmpty());
    IsTheDefaultDocument();
    ContentButtonsAre(false);  // they follow the line count before the template came in
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("new.ftp")));
    m_w->Save();  // an unnamed document goes through Save As
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QVERIFY(QFile::exists(ScriptFile(QStringLiteral("new.ftp"))));
  }

  void defaultOnALoadedScriptKeepsTheButtonsEnabled() {
    Load(QStringLiteral("a.ftp"), "connect\r\n");
    Action(TriggerName::kDefaultPopupItem)->trigger();
    QVERIFY(m_f->prompter.messages.isEmpty());
    IsTheDefaultDocument();
    ContentButtonsAre(true);
  }

  void defaultOnAChangedScriptSavesOrDropsItsEdits() {
    for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
      Load(QStringLiteral("a.ftp"), "connect\r\n");
      PlaceCaret(0, 7);
      QTest::keyClicks(Editor(), "ed");
      m_f->prompter.messages.clear();
      m_f->prompter.answers.push_back(answer);
      NewDefaultDocument(*m_w);
      QCOMPARE(m_f->prompter.messages.size(), 1);
      QCOMPARE(m_f->prompter.messages[0].text, kSaveQuestion);
      QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))),
               answer == MessageAnswer::Yes ? QByteArray("connected\r\n") : "connect\r\n");
      IsTheDefaultDocument();
      m_w->MarkUnchanged();
    }
  }

  void defaultTwiceAsksAndACancelledSaveAsStopsIt() {
    NewDefaultDocument(*m_w);
    PlaceCaret(1, 0);
    QTest::keyClicks(Editor(), "; mine");
    // Yes goes through Save As, because the template has no name; cancelling it stops Default.
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    m_f->prompter.saveNames.push_back(QString());
    NewDefaultDocument(*m_w);
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(Editor()->LineText(1), QStringLiteral("; mine"));
    QVERIFY(m_w->IsChanged());
    // Answered with a name, it saves the edited template and starts afresh.
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("edited.ftp")));
    NewDefaultDocument(*m_w);
    QVERIFY(ReadBytes(ScriptFile(QStringLiteral("edited.ftp"))).contains("; mine\r\n"));
    IsTheDefaultDocument();
  }

  void aFailedSaveStopsTheNewDocument() {
    Load(QStringLiteral("a.ftp"), "connect\r\n");
    // A folder in the file's place: the script cannot be written.
    QVERIFY(QFile::remove(ScriptFile(QStringLiteral("a.ftp"))));
    QVERIFY(QDir(m_f->Scripts()).mkdir(QStringLiteral("a.ftp")));
    QTest::keyClicks(Editor(), "x");
    // Each: the question, the one about the file that changed since it was read, then the
    // save's error.
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok,
                             MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Ok};
    Action(TriggerName::kDefaultPopupItem)->trigger();
    Action(TriggerName::kEmptyDocumentPopupItem)->trigger();
    QCOMPARE(m_f->prompter.messages.size(), 6);
    QCOMPARE(m_f->prompter.messages[2].icon, MessageIcon::Error);
    QCOMPARE(Editor()->Lines(), QStringList{QStringLiteral("xconnect")});
    QVERIFY(m_w->IsChanged());
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
  }

  void emptyDocumentAfterDefaultAsksAndEmptiesUnchanged() {
    NewDefaultDocument(*m_w);
    m_f->prompter.answers.push_back(MessageAnswer::No);
    Action(TriggerName::kEmptyDocumentItem)
        ->trigger();  // only triggers the item of the "New script..." menu
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].text, kSaveQuestion);
    QCOMPARE(Editor()->LineCount(), 0);
    QVERIFY(m_w->ScriptPath().isEmpty());
    QVERIFY(!m_w->IsChanged());
    QCOMPARE(m_w->StatusText(0), QString());
    QCOMPARE(m_w->StatusText(1), QString());
    QVERIFY(!m_f->Find<StatusLamp>("Light").IsOn());
    QVERIFY(!m_f->Button(TriggerName::kSaveButton).isEnabled());
    ContentButtonsAre(true);  // the template's lines were there when the list was re-read
  }

  void aTemplateSplitsTheLineAndLeavesTheCaretBelowIt() {
    Load(QStringLiteral("a.ftp"), "abcdef\r\n");
    PlaceCaret(0, 3);
    Choose(CommandList(), 0);
    QCOMPARE(Editor()->Lines(), (QStringList{"abcHOST=\"<ftp server name>\"", "def"}));
    QCOMPARE(Editor()->CaretLine(), 1);
    QCOMPARE(Editor()->textCursor().positionInBlock(), 0);
    QVERIFY(!CommandList()->isVisible());
    QVERIFY(m_w->IsChanged());  // an insertion is a change that closing must ask about
    QVERIFY(Editor()->hasFocus());

    // On a line of its own the template is coloured as it is inserted.
    PlaceCaret(1, 0);
    Choose(CommandList(), 8);  // CONNECT
    QCOMPARE(Editor()->LineText(1), QStringLiteral("CONNECT"));
    QCOMPARE(Editor()->StyleAt(1, 0), kBlueBold);
    QCOMPARE(Editor()->LineText(2), QStringLiteral("def"));
  }

  void namesReplaceTheSelectionBareAndTypingIntoAListInserts() {
    Load(QStringLiteral("a.ftp"), "abcdef\r\n");
    PlaceCaret(0, 2);
    Editor()->SetSelectionLength(2);
    Action(TriggerName::kDialEntryListItem)->trigger();
    QVERIFY(DialEntryList()->isVisible());
    DialEntryList()->hidePopup();
    Choose(DialEntryList(), 1);
    QCOMPARE(Editor()->Lines(), QStringList{QStringLiteral("abHome lineef")});
    QVERIFY(!DialEntryList()->isVisible());
    Choose(ServerTypeList(), 2);
    QCOMPARE(Editor()->Lines(), QStringList{QStringLiteral("abHome lineNT/Dosef")});
    // A character typed into a list's text field is a change of its text.
    Action(TriggerName::kServerTypeListItem)->trigger();
    ServerTypeList()->hidePopup();
    ServerTypeList()->lineEdit()->clear();
    QTest::keyClick(ServerTypeList()->lineEdit(), 'z');
    QCOMPARE(Editor()->LineText(0), QStringLiteral("abHome lineNT/Doszef"));
    QVERIFY(!ServerTypeList()->isVisible());
  }

  void listsHideWhenTheFocusLeaves() {
    // The drop-downs are closed, and the window made active again, before the focus moves.
    auto closeDropDown = [this](QComboBox* list) {
      list->hidePopup();
      m_w->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(m_w));
    };
    Action(TriggerName::kCommandListItem)->trigger();
    closeDropDown(CommandList());
    Editor()->setFocus(Qt::MouseFocusReason);
    QVERIFY(CommandList()->isVisible());
    m_f->List().setFocus(Qt::MouseFocusReason);  // the editor loses the focus
    QVERIFY(!CommandList()->isVisible());

    Action(TriggerName::kDialEntryListItem)->trigger();
    closeDropDown(DialEntryList());
    DialEntryList()->setFocus(Qt::MouseFocusReason);
    QVERIFY(DialEntryList()->isVisible());
    Editor()->setFocus(Qt::MouseFocusReason);
    QVERIFY(!DialEntryList()->isVisible());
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
    Editor()->SetLines({line});
    PlaceCaret(0, static_cast<int>(line.size()));
    QTest::keyClick(Editor(), Qt::Key_X);
    QCOMPARE(Menu("ServersMenu")->isVisible(), offered);
    QCOMPARE(Editor()->LineText(0), line + QLatin1Char('x'));  // the character is not swallowed
    Menu("ServersMenu")->hide();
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
    Editor()->SetLines({QStringLiteral("connect"), line});
    PlaceCaret(1, 1);
    QAction* a = ServerEntry(entry);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(Editor()->Lines(), (QStringList{"connect", result}));
    if (result.startsWith(QLatin1String("servertype="), Qt::CaseInsensitive)) {
      QCOMPARE(Editor()->StyleAt(1, 0), kBlueBold);
    }
  }

  void powerItemsNeedASavedScript() {
    QList<QAction*> items;
    for (const char* name : kSavedScriptItems) items << Action(name);
    auto opened = [this] {
      QMetaObject::invokeMethod(Menu(TriggerName::kPowerMenu), "aboutToShow");
    };
    opened();  // the empty document at start-up
    for (QAction* a : items) QVERIFY(!a->isEnabled());
    NewDefaultDocument(*m_w);
    opened();
    for (QAction* a : items) QVERIFY(!a->isEnabled());
    QVERIFY(Action(TriggerName::kSendToScriptItem)->isEnabled());
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("named.ftp")));
    QVERIFY(m_w->SaveAs());
    opened();
    for (QAction* a : items) QVERIFY(a->isEnabled());
    // Removing the script leaves its text as an unnamed document.
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    m_w->RemoveScript();
    opened();
    for (QAction* a : items) QVERIFY(!a->isEnabled());
  }
};

QTEST_MAIN(TemplatesAndAidsTest)
#include "TemplatesAndAidsTest.moc"
