#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "editor/CommandGroups.h"
#include "editor/StatusLamp.h"
#include "editor/WindowCommands.h"
#include "platform/IniFile.h"
#include "tests/support/MainWindowFixture.h"

namespace {

const CharStyle kBlueBold{StyleColour::Blue, true};
const CharStyle kPlainText{StyleColour::WindowText, false};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  MainWindow* m_w = nullptr;

  ScriptTextEdit* Editor() const { return &m_f->Editor(); }
  QString Scripts() const { return m_f->Scripts(); }
  QString ScriptFile(const QString& name) const { return m_f->ScriptFile(name); }
  void AddScript(const QString& name, const QByteArray& bytes) { m_f->AddScript(name, bytes); }
  void Select(const QString& name) { m_f->Select(name); }
  void Type(const QString& text) { m_f->Type(text); }
  bool Enabled(const char* button) const { return m_f->Button(button).isEnabled(); }
  QToolButton& SaveButton() const { return m_f->Button(TriggerName::kSaveButton); }
  StatusLamp& Lamp() const { return m_f->Find<StatusLamp>("Light"); }
  QSplitter& Splitter() const { return m_f->Find<QSplitter>("Splitter1"); }
  QToolButton& ToolbarPanelToggle() const { return m_f->Button("MPanel1Maximize"); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->platform.dialEntries = {QStringLiteral("Office")};
    m_w = &m_f->Open();
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w));
  }

  void cleanup() { m_f.reset(); }

  void startsEmptyWithTheLayoutOfTheForm() {
    QVERIFY(QDir(Scripts()).exists());
    QCOMPARE(m_f->List().count(), 0);
    QCOMPARE(Editor()->LineCount(), 0);
    QVERIFY(!m_w->IsChanged());
    QCOMPARE(m_w->StatusText(1), QStringLiteral("..."));
    QVERIFY(!Lamp().IsOn());
    QVERIFY(!SaveButton().isEnabled());
    for (int n = 1; n <= 11; ++n) {
      const QByteArray name = "RxSpeedButton" + QByteArray::number(n);
      QVERIFY2(Enabled(name.constData()), name.constData());
    }
    QCOMPARE(Splitter().sizes().value(0), 106);
    QCOMPARE(Editor()->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(Editor()->font().pixelSize(), 13);
    QCOMPARE(Editor()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(m_f->Find<QLabel>("sBarPanel0").width(), 420);
    QCOMPARE(m_f->Find<QLabel>("sBarPanel1").width(), 100);
    QCOMPARE(m_f->Button(TriggerName::kCheckSyntaxButton).toolTip(),
             QStringLiteral("Syntax check commands..."));
    QCOMPARE(m_f->Button(TriggerName::kNewScriptButton).menu()->actions().size(), 5);
  }

  // A long script is coloured on screen first and the rest later; whenever its styles are
  // looked at, they are those of colouring every line, edits made meanwhile included.
  void aLongScriptIsColouredAsIfEveryLineWasAtOnce() {
    QByteArray text;
    for (int i = 0; i < 3000; ++i) text += i % 2 ? "; note\r\n" : "  connect\r\n";
    AddScript(QStringLiteral("long.ftp"), text);
    Select(QStringLiteral("long.ftp"));
    // Straight away, before any idle time: far down, and after an edit above the rest.
    QTextCursor c(Editor()->document());
    c.insertText(QStringLiteral("; added\n"));
    QCOMPARE(Editor()->StyleAt(2500, 0).colour, StyleColour::Red);  // "; note", was 2499
    QCOMPARE(Editor()->StyleAt(2501, 2), kBlueBold);                // "  connect", was 2500
    QCOMPARE(Editor()->StyleAt(2999, 2), kBlueBold);                // "  connect", was 2998
    QCOMPARE(Editor()->StyleAt(2999, 0), CharStyle{});
    QTest::qWait(50);  // idle time passes: nothing changes
    QCOMPARE(Editor()->StyleAt(2500, 0).colour, StyleColour::Red);
    QCOMPARE(Editor()->StyleAt(3000, 0).colour, StyleColour::Red);

    // Lines removed above the part not yet coloured move it up.
    m_w->MarkUnchanged();
    m_f->List().clearSelection();
    Select(QStringLiteral("long.ftp"));
    QCOMPARE(Editor()->LineText(0), QStringLiteral("  connect"));  // loaded again
    QTextCursor top(Editor()->document());
    top.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 10);
    top.removeSelectedText();
    for (int line = 380; line < 420; ++line) {
      const bool note = (line + 10) % 2 == 1;
      const CharStyle expected = note ? CharStyle{StyleColour::Red, false} : kBlueBold;
      QCOMPARE(Editor()->StyleAt(line, note ? 0 : 2), expected);
    }
    m_w->MarkUnchanged();
  }

  void loadsUnscramblesAndColours() {
    AddScript(QStringLiteral("b.ftp"), "x\r\n");
    AddScript(QStringLiteral("a.ftp"), QByteArray("; upload\r\n   get a b\r\nPassword=\"\xFF") +
                                           QByteArray::fromStdString(std::string("\x7F"
                                                                                 "41")) +
                                           "\xFF\"\rbogus\n:Done  \r\n");
    QCOMPARE(m_f->List().item(0)->text(), QStringLiteral("a.ftp"));
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Editor()->Lines(),
             (QStringList{QStringLiteral("; upload"), QStringLiteral("   get a b"),
                          QStringLiteral("Password=\"A\""), QStringLiteral("bogus"),
                          QStringLiteral(":Done  ")}));
    QCOMPARE(m_w->ScriptPath(), ScriptFile(QStringLiteral("a.ftp")));
    QCOMPARE(m_w->StatusText(0), ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(!m_w->IsChanged());
    QCOMPARE(Editor()->StyleAt(0, 0).colour, StyleColour::Red);
    QCOMPARE(Editor()->StyleAt(1, 0), CharStyle{});  // indentation untouched
    QCOMPARE(Editor()->StyleAt(1, 3), kBlueBold);
    QCOMPARE(Editor()->StyleAt(1, 6), kPlainText);
    QCOMPARE(Editor()->StyleAt(3, 0), CharStyle{});
    QCOMPARE(Editor()->StyleAt(4, 4), kBlueBold);
    QCOMPARE(Editor()->StyleAt(4, 5), kPlainText);
    QCOMPARE(Editor()->textCursor().position(), 0);
    QCOMPARE(m_f->List().SelectedPath(), ScriptFile(QStringLiteral("a.ftp")));
    // What is drawn: the visible blocks' layouts carry the colours once painted.
    Editor()->viewport()->repaint();
    const auto formats = Editor()->document()->findBlockByNumber(1).layout()->formats();
    QCOMPARE(formats.size(), 2);
    QCOMPARE(formats[0].start, 3);
    QCOMPARE(formats[0].length, 3);
    QCOMPARE(formats[0].format.foreground().color(), QColor(0, 0, 255));
    QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
    // Loading is not an edit: nothing to undo.
    QVERIFY(!Editor()->document()->isUndoAvailable());
  }

  void aNulByteIsReportedWithItsLineAndTheTextBeforeItIsShown() {
    AddScript(QStringLiteral("nul.ftp"), QByteArray("connect\r\nget \"a\0b\"\r\nbogus\r\n", 27));
    Select(QStringLiteral("nul.ftp"));
    QCOMPARE(Editor()->Lines(),
             (QStringList{QStringLiteral("connect"), QStringLiteral("get \"a")}));
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].text,
             QStringLiteral("The script \"nul.ftp\" holds a NUL byte in line 2.\n\nThe text after "
                            "it is not shown, and saving the script would remove it."));
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(!m_w->IsChanged());
  }

  void aScriptWithoutLinesDisablesTheContentButtons() {
    AddScript(QStringLiteral("empty.ftp"), "");
    AddScript(QStringLiteral("full.ftp"), "connect\r\n");
    Select(QStringLiteral("empty.ftp"));
    for (const char* n : kContentButtons) QVERIFY2(!Enabled(n), n);
    Select(QStringLiteral("full.ftp"));
    for (const char* n : kContentButtons) QVERIFY2(Enabled(n), n);
  }

  void keysAndTypingMarkTheScriptChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QTest::keyClick(Editor(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Down);
    QTest::keyClick(Editor(), Qt::Key_F5);
    QVERIFY(!m_w->IsChanged());
    m_f->Action(TriggerName::kCopyItem).trigger();
    QVERIFY(!m_w->IsChanged());
    QTest::keyClick(Editor(), Qt::Key_Escape);
    QVERIFY(m_w->IsChanged());
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
    QVERIFY(Lamp().IsOn() && Lamp().IsBlinking());
    QVERIFY(SaveButton().isEnabled());

    m_w->Save();
    QVERIFY(!m_w->IsChanged() && !Lamp().IsOn() && !SaveButton().isEnabled());
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    QTest::keyClick(Editor(), Qt::Key_A, Qt::ShiftModifier);  // a typed capital
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    QTest::keyClick(&m_f->List(), Qt::Key_Delete);  // the window sees keys before its controls
    QVERIFY(m_w->IsChanged());
  }

  void pastingCuttingAndUndoingMarkTheScriptChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QApplication::clipboard()->setText(QStringLiteral("x"));
    m_f->Action(TriggerName::kPasteItem).trigger();
    QCOMPARE(Editor()->LineText(0), QStringLiteral("xconnect"));
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Editor()->LineText(0), QStringLiteral("connect"));
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    m_f->Action(TriggerName::kSelectAllItem).trigger();
    m_f->Action(TriggerName::kCutItem).trigger();
    QCOMPARE(Editor()->LineCount(), 0);
    QVERIFY(m_w->IsChanged());
    m_w->Save();
    m_f->Action(TriggerName::kCutItem).trigger();  // nothing selected, nothing changes
    QVERIFY(!m_w->IsChanged());
  }

  void colouringFollowsTheCaretLineAndNeverEntersTheUndoHistory() {
    AddScript(QStringLiteral("a.ftp"), "");
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("get a b"));
    QCOMPARE(Editor()->StyleAt(0, 0), kBlueBold);
    QCOMPARE(Editor()->StyleAt(0, 2), kBlueBold);
    QCOMPARE(Editor()->StyleAt(0, 3), kPlainText);
    // Deleting the "E" leaves the unrecognised "GT" as it was.
    Editor()->MoveCaretToLine(0);
    QTest::keyClick(Editor(), Qt::Key_Right);
    QTest::keyClick(Editor(), Qt::Key_Delete);
    QCOMPARE(Editor()->LineText(0), QStringLiteral("gt a b"));
    QCOMPARE(Editor()->StyleAt(0, 1), kBlueBold);

    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Editor()->LineText(0), QStringLiteral("get a b"));
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Editor()->LineText(0) != QStringLiteral("get a b"));
    QTest::keyClick(Editor(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Editor()->LineText(0), QStringLiteral("gt a b"));
    QVERIFY(!Editor()->document()->isRedoAvailable());
  }

  void colouringRulesOfTheCaretLine() {
    Editor()->SetLines({QStringLiteral("x"), QStringLiteral("y")});
    // A selection is collapsed to its start when a line is formatted.
    Editor()->MoveCaretToLine(1);
    Editor()->SetSelectionLength(1);
    Editor()->insertPlainText(QStringLiteral(";"));
    QCOMPARE(Editor()->LineText(1), QStringLiteral(";"));
    QCOMPARE(Editor()->StyleAt(1, 0).colour, StyleColour::Red);
    // Pasting several lines colours only the line where the caret ends.
    Editor()->MoveCaretToLine(0);
    Editor()->insertPlainText(QStringLiteral("connect\nget a b\n"));
    QCOMPARE(Editor()->StyleAt(0, 0), CharStyle{});
    QCOMPARE(Editor()->StyleAt(1, 0), CharStyle{});
    m_w->ColourLine(0);
    QCOMPARE(Editor()->StyleAt(0, 0), kBlueBold);
    Editor()->MoveCaretToLine(2);
    m_w->ColourAllLines();
    QCOMPARE(Editor()->StyleAt(1, 0), kBlueBold);
    QCOMPARE(Editor()->textCursor().position(), 0);
  }

  void saveWritesScrambledCrLfAndOnlyWhenChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\n");
    Select(QStringLiteral("a.ftp"));
    QFile::remove(ScriptFile(QStringLiteral("a.ftp")));
    m_w->Save();  // unchanged: nothing written
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    Editor()->SetLines({QStringLiteral("connect"), QStringLiteral("  password = \"abc\"")});
    m_w->MarkChanged();
    // The file went behind the editor's back: saving asks first, and No writes nothing.
    m_f->prompter.answers = {MessageAnswer::No};
    m_w->Save();
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    QVERIFY(m_w->IsChanged());
    QVERIFY(m_f->prompter.messages.value(0).text.contains(QLatin1String("deleted or renamed")));
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_w->Save();
    QVERIFY(m_f->prompter.saveRequests.isEmpty());
    QByteArray bytes = ReadBytes(ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(bytes.startsWith("connect\r\nPassword=\"\xFF"));
    QVERIFY(bytes.endsWith("\xFF\"\r\n"));
    QVERIFY(!bytes.contains("abc"));
    QCOMPARE(bytes.size(), qsizetype(9 + 9 + 3 + 4 + 2));
    QVERIFY(!m_w->IsChanged());
    // Load it again: the value comes back plain.
    AddScript(QStringLiteral("b.ftp"), "x\n");
    Select(QStringLiteral("b.ftp"));
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Editor()->LineText(1), QStringLiteral("Password=\"abc\""));
  }

  void saveAsReplacesBlanksAndAsksBeforeReplacingAnotherScript() {
    Editor()->SetLines({QStringLiteral("connect")});
    m_w->MarkChanged();
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_w->Save();  // unnamed: Save As
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(m_f->prompter.saveRequests[0].folder, QDir::cleanPath(Scripts()));
    QCOMPARE(m_f->prompter.saveRequests[0].filter, QStringLiteral("Script files (*.ftp)"));
    QCOMPARE(m_f->prompter.saveRequests[0].defaultSuffix, QStringLiteral("ftp"));
    QCOMPARE(m_w->ScriptPath(), ScriptFile(QStringLiteral("my_first.ftp")));
    QCOMPARE(ReadBytes(m_w->ScriptPath()), QByteArray("connect\r\n"));
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("my first.ftp"))));
    QCOMPARE(m_f->List().SelectedPath(), ScriptFile(QStringLiteral("my_first.ftp")));
    QVERIFY(m_f->prompter.messages.isEmpty());

    // The changed name is an existing script: the user is asked; No writes nothing.
    Editor()->SetLines({QStringLiteral("disconnect")});
    m_w->MarkChanged();
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_f->prompter.answers.push_back(MessageAnswer::No);
    QVERIFY(!m_w->SaveAs());
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Confirmation);
    QCOMPARE(m_f->prompter.messages[0].buttons, MessageButtons::YesNo);
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("my_first.ftp"))), QByteArray("connect\r\n"));
    QVERIFY(m_w->IsChanged());
    // Yes replaces it.
    m_f->prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    QVERIFY(m_w->SaveAs());
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("my_first.ftp"))), QByteArray("disconnect\r\n"));
    QCOMPARE(m_f->prompter.saveRequests.last().fileName, QStringLiteral("my_first.ftp"));

    // Into another folder: the list follows.
    QDir(m_f->dir.path()).mkdir(QStringLiteral("elsewhere"));
    const QString other = m_f->dir.filePath(QStringLiteral("elsewhere/x y.ftp"));
    m_f->prompter.saveNames.push_back(other);
    QVERIFY(m_w->SaveAs());
    QCOMPARE(m_f->List().Folder(), QDir::cleanPath(m_f->dir.filePath(QStringLiteral("elsewhere"))));
    QCOMPARE(m_f->List().SelectedPath(), m_f->dir.filePath(QStringLiteral("elsewhere/x_y.ftp")));
  }

  void aCancelledOrFailedSaveKeepsTheDocumentChangedAndStopsTheAction() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    AddScript(QStringLiteral("b.ftp"), "disconnect\r\n");
    // Unnamed and changed; Yes, then the save dialog is cancelled.
    Editor()->SetLines({QStringLiteral("new text")});
    m_w->MarkChanged();
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Editor()->LineText(0), QStringLiteral("new text"));
    QVERIFY(m_w->IsChanged());
    QCOMPARE(m_f->List().SelectedPath(), QString());

    // Named and changed, but its file cannot be written.
    m_w->MarkUnchanged();
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("x"));
    QFile::remove(ScriptFile(QStringLiteral("a.ftp")));
    QDir(Scripts()).mkdir(QStringLiteral("a.ftp"));  // a folder in the file's place
    m_f->prompter.messages.clear();
    // Save, and replace what is there now (it changed since the script was read).
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_f->prompter.messages.size(), 3);
    QVERIFY(m_f->prompter.messages[1].text.contains(QLatin1String("changed by another program")));
    QCOMPARE(m_f->prompter.messages[2].icon, MessageIcon::Error);
    QVERIFY(m_f->prompter.messages[2].text.contains(ScriptFile(QStringLiteral("a.ftp"))));
    QVERIFY(m_w->IsChanged());
    QCOMPARE(Editor()->LineText(0), QStringLiteral("xconnect"));
    QCOMPARE(m_w->ScriptPath(), ScriptFile(QStringLiteral("a.ftp")));

    // Closing asks, the save fails again, and the window stays open.
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    QVERIFY(!m_w->close());
    QVERIFY(m_w->isVisible());
  }

  void aCharacterOutsideTheCodePageRefusesTheSave() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    Editor()->SetLines({QStringLiteral("connect"), QString::fromUtf16(u"send \"\u4E2D\" \"b\"")});
    m_w->MarkChanged();
    SaveButton().click();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(m_f->prompter.messages[0].text.contains(QStringLiteral("line 2")));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("connect\r\n"));
    QVERIFY(m_w->IsChanged());
    QVERIFY(SaveButton().isEnabled());
  }

  void removeKeepsTheTextAsAnUnnamedDocument() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    m_f->prompter.answers.push_back(MessageAnswer::No);
    m_w->RemoveScript();
    QCOMPARE(m_f->prompter.messages.value(0).text, QStringLiteral("Delete script: \"a.ftp\"?"));
    QVERIFY(QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    m_w->RemoveScript();
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    QCOMPARE(m_f->List().count(), 0);
    QVERIFY(m_w->ScriptPath().isEmpty());
    QCOMPARE(Editor()->LineText(0), QStringLiteral("connect"));
    m_w->Save();
    QVERIFY(m_f->prompter.saveRequests.isEmpty());
    Type(QStringLiteral("x"));
    m_w->Save();
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
  }

  void selectingAnotherScriptAsksFirst() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    AddScript(QStringLiteral("b.ftp"), "disconnect\r\n");
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("x"));
    m_f->prompter.answers.push_back(MessageAnswer::No);
    Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_f->prompter.messages.value(0).text,
             QStringLiteral("The file has changed...\n\nDo you want to save the changed file?"));
    QCOMPARE(Editor()->LineText(0), QStringLiteral("disconnect"));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("connect\r\n"));
    Type(QStringLiteral("y"));
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("b.ftp"))), QByteArray("ydisconnect\r\n"));
    QCOMPARE(Editor()->LineText(0), QStringLiteral("connect"));
  }

  void syntaxCheckSelectsAndReportsTheFirstFaultyLine() {
    Editor()->SetLines(
        {QStringLiteral("connect"), QStringLiteral("  HOST \"x\""), QStringLiteral("bogus")});
    m_w->CheckSyntax();
    QCOMPARE(m_f->prompter.messages.value(0).text,
             QStringLiteral("Errors occured in this line:\n\n  HOST \"x\"\n\nPlease correct and "
                            "try again!"));
    QCOMPARE(m_f->prompter.messages.value(0).icon, MessageIcon::Information);
    QCOMPARE(Editor()->textCursor().selectedText(), QStringLiteral("  HOST \"x\""));

    Editor()->SetLines({QStringLiteral("DialEntry=\"\"")});
    m_w->CheckSyntax();
    QCOMPARE(m_f->prompter.messages.value(1).text,
             QStringLiteral("Error found: Dial entry not found!\n\nDialEntry=\"\"\n\nPlease "
                            "correct and try again!"));

    Editor()->SetLines({QStringLiteral("DIALENTRY= \"Office\""), QStringLiteral(";x")});
    m_w->CheckSyntax();
    QCOMPARE(m_f->prompter.messages.value(2).text,
             QStringLiteral("No errors found in script!\n\nNote: Command parameters are not "
                            "validated.\nTry executing the script for such validations!"));
    QVERIFY(!m_w->IsChanged());
  }

  void pasteInsertsOnlyTextAndAnEmptyClipboardChangesNothing() {
    // The editor's own entry point, as Qt's paste reaches it with what the clipboard offers: a
    // clipboard that no program owns offers nothing at all.
    struct Probe : ScriptTextEdit {
      using ScriptTextEdit::canInsertFromMimeData;
      using ScriptTextEdit::insertFromMimeData;
    } probe;
    probe.SetLines({QStringLiteral("get")});
    QVERIFY(!probe.canInsertFromMimeData(nullptr));
    probe.insertFromMimeData(nullptr);
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG"));
    probe.insertFromMimeData(&image);
    QCOMPARE(probe.toPlainText(), QStringLiteral("get"));
    QMimeData text;
    text.setText(QStringLiteral("x"));
    probe.insertFromMimeData(&text);
    QCOMPARE(probe.toPlainText(), QStringLiteral("xget"));

    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QApplication::clipboard()->clear();
    m_f->Action(TriggerName::kPasteItem).trigger();
    QTest::keyClick(Editor(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Editor()->LineText(0), QStringLiteral("connect"));
    QVERIFY(!m_w->IsChanged());
  }

  void toolbarCommandsWorkFromTheOverflowMenu() {
    // Every button is its action's, so the overflow menu shows each command as the button does.
    auto& toolBar = *m_w->findChild<QToolBar*>();
    for (const char* name : ToolbarLayout()) {
      if (name == nullptr) continue;
      QToolButton& button = m_f->Button(name);
      QVERIFY2(button.defaultAction() != nullptr, name);
      QVERIFY2(toolBar.actions().contains(button.defaultAction()), name);
      QCOMPARE(button.defaultAction()->isEnabled(), button.isEnabled());
    }
    QVERIFY(m_f->Button(TriggerName::kNewScriptButton).defaultAction()->menu() != nullptr);

    Editor()->SetLines({QStringLiteral("bogus")});
    m_w->resize(160, m_w->height());
    auto* more = toolBar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QTRY_VERIFY(more != nullptr && more->isVisible());
    QAction* check = m_f->Button(TriggerName::kCheckSyntaxButton).defaultAction();
    QVERIFY(check->isEnabled());
    // The button opens its menu in a loop of its own: look at it while it is open, then close it.
    QList<QAction*> offered;
    QTimer::singleShot(200, this, [more, &offered] {
      if (QMenu* overflow = more->menu(); overflow != nullptr && overflow->isVisible()) {
        offered = overflow->actions();
        overflow->hide();
      }
    });
    more->click();
    QVERIFY(offered.contains(check));
    check->trigger();  // what choosing it in the menu does
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(QLatin1String("Errors occured")));
  }

  void anotherProgramsChangeReloadsAnUnchangedScriptAndAsksForAChangedOne() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\nget \"a\"\r\nget \"b\"\r\n");
    Select(QStringLiteral("a.ftp"));
    Editor()->MoveCaretToLine(2);
    WriteBytes(ScriptFile(QStringLiteral("a.ftp")), "connect\r\nget \"A\"\r\nget \"B\"\r\n");
    QTRY_COMPARE(Editor()->LineText(1), QStringLiteral("get \"A\""));
    QCOMPARE(Editor()->CaretLine(), 2);
    QVERIFY(!m_w->IsChanged());
    QVERIFY(m_w->statusBar()->currentMessage().contains(QLatin1String("loaded again")));
    QVERIFY(m_f->prompter.messages.isEmpty());

    // Changed here too: asked; Yes (Enter) keeps the edits. A save still asks before it replaces
    // the other program's version: No keeps that file and the edits; Yes writes them, and the
    // next save asks nothing.
    Type(QStringLiteral("x"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    WriteBytes(ScriptFile(QStringLiteral("a.ftp")), "other\r\n");
    QTRY_COMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.contains(QLatin1String("changed by another program")));
    QVERIFY(m_w->IsChanged());
    m_f->prompter.answers = {MessageAnswer::No};
    m_w->Save();
    QCOMPARE(m_f->prompter.messages.size(), 2);
    QVERIFY(m_f->prompter.messages[1].text.contains(QLatin1String("replace that version")));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("other\r\n"));
    QVERIFY(m_w->IsChanged());
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_w->Save();
    QCOMPARE(m_f->prompter.messages.size(), 3);
    QVERIFY(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))).contains("get \"A\""));
    QVERIFY(!m_w->IsChanged());
    Type(QStringLiteral("z"));
    m_w->Save();
    QCOMPARE(m_f->prompter.messages.size(), 3);

    // No loads the other program's text.
    Type(QStringLiteral("y"));
    m_f->prompter.answers = {MessageAnswer::No};
    WriteBytes(ScriptFile(QStringLiteral("a.ftp")), "other\r\n");
    QTRY_COMPARE(Editor()->Lines(), QStringList{QStringLiteral("other")});
    QVERIFY(!m_w->IsChanged());

    // Deleted: the text stays, changed, so nothing leaves without offering to save it.
    QVERIFY(QFile::remove(ScriptFile(QStringLiteral("a.ftp"))));
    QTRY_VERIFY(m_w->IsChanged());
    QCOMPARE(Editor()->Lines(), QStringList{QStringLiteral("other")});
    QVERIFY(m_w->statusBar()->currentMessage().contains(QLatin1String("deleted")));
    // Saved again (after the question), the bar no longer says it is gone.
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_w->Save();
    QVERIFY(QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    QCOMPARE(m_w->statusBar()->currentMessage(), QString());
  }

  void theListFollowsItsFolderWhenItIsRemovedAndMadeAgain() {
    const auto listed = [this](const QString& name) {
      return !m_f->List().findItems(name, Qt::MatchExactly).isEmpty();
    };
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->List().SetFolder(Scripts());
    QTRY_VERIFY(listed(QStringLiteral("a.ftp")));
    // Twice: the watch made again must itself survive.
    for (int round = 0; round < 2; ++round) {
      QVERIFY(QDir(Scripts()).removeRecursively());
      QTRY_VERIFY(!listed(QStringLiteral("a.ftp")));
      QVERIFY(QDir().mkpath(Scripts()));
      QTest::qWait(50);
      WriteBytes(ScriptFile(QStringLiteral("b%1.ftp").arg(round)), "get\r\n");
      QTRY_VERIFY(listed(QStringLiteral("b%1.ftp").arg(round)));
      AddScript(QStringLiteral("a.ftp"), "connect\r\n");
      QTRY_VERIFY(listed(QStringLiteral("a.ftp")));
    }

    // A folder reached through a link, whose target is removed and made again.
    const QString target = m_f->dir.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(target));
    const QString linked = m_f->dir.filePath(QStringLiteral("Linked"));
    QVERIFY(QFile::link(target, linked));
    m_f->List().SetFolder(linked);
    QVERIFY(QDir(target).removeRecursively());
    QTest::qWait(50);
    QVERIFY(QDir().mkpath(target));
    QTest::qWait(50);
    WriteBytes(QDir(target).filePath(QStringLiteral("c.ftp")), "get\r\n");
    QTRY_VERIFY(listed(QStringLiteral("c.ftp")));
  }

  void unsavedTextIsOfferedBackAfterTheEditorEndedWithoutSaving() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("; typed "));
    m_w->Document().WriteRecoveryNow();
    const QString folder = m_w->Document().RecoveryFolder();
    m_f->window.reset();  // gone without a word, as after a kill
    // The editor that kept the text has ended.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.about")})) {
      const QString about = QDir(folder).filePath(name);
      QList<QByteArray> fields = ReadBytes(about).split('\n');
      fields[0] = QByteArray::number(child);
      WriteBytes(about, fields.join('\n'));
    }
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_w = &m_f->Open();
    m_w->show();
    QTRY_COMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.contains(ScriptFile(QStringLiteral("a.ftp"))));
    QTRY_COMPARE(Editor()->LineText(0), QStringLiteral("; typed connect"));
    QCOMPARE(m_w->ScriptPath(), ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(m_w->IsChanged());
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("connect\r\n"));
    // Taken over by this editor: a save removes it.
    m_w->Save();
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
  }

  void closingStoresTheWindowSettings() {
    Splitter().setSizes({150, 400});
    ToolbarPanelToggle().setChecked(true);
    QVERIFY(m_w->close());
    IniFile ini(m_w->SettingsFilePath());
    ini.Load();
    const QString s = QStringLiteral("ScriptMainScreen");
    QCOMPARE(ini.Value(s, QStringLiteral("Panel1_Width")), QStringLiteral("150"));
    QCOMPARE(ini.Value(s, QStringLiteral("MPanel1_Maximize")), QStringLiteral("True"));
    for (const char* key : {"Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos", "NormPos"}) {
      QVERIFY2(ini.Contains(s, QString::fromLatin1(key)), key);
    }
    QCOMPARE(ini.Value(s, QStringLiteral("NormPos")).split(QLatin1Char(',')).size(), 4);
    MainWindow again(m_f->prompter, m_f->platform);
    QCOMPARE(again.findChild<QSplitter*>(QStringLiteral("Splitter1"))->sizes().value(0), 150);
    QVERIFY(again.findChild<QToolButton*>(QStringLiteral("MPanel1Maximize"))->isChecked());
  }

  // A placement saved on a screen that is gone, at a size larger than any screen, comes back
  // whole on the screen there is.
  void aWindowSavedOffEveryScreenOpensOnOne() {
    QVERIFY(m_w->close());
    IniFile ini(m_w->SettingsFilePath());
    ini.Load();
    ini.SetValue(QStringLiteral("ScriptMainScreen"), QStringLiteral("NormPos"),
                 QStringLiteral("9000,7000,12200,8960"));
    ini.Save();
    MainWindow again(m_f->prompter, m_f->platform);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(free.contains(again.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                             .arg(again.x())
                                                             .arg(again.y())
                                                             .arg(again.width())
                                                             .arg(again.height())));
    QCOMPARE(again.size(), free.size());
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
