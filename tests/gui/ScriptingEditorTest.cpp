#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <memory>

#include "editor/FileListBox.h"
#include "editor/ScriptMemo.h"
#include "editor/ScriptingEditorF.h"
#include "editor/StatusLamp.h"
#include "platform/IniFile.h"
#include "tests/gui/FakePlatform.h"
#include "tests/gui/FakePrompter.h"
#include "tests/gui/TestFiles.h"

namespace {

const CharStyle kBlueBold{StyleColour::Blue, true};
const CharStyle kPlainText{StyleColour::WindowText, false};

}  // namespace

class ScriptingEditorTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  FakePrompter m_prompter;
  FakePlatform m_platform;
  std::unique_ptr<TScriptingEditor> m_w;

  QString Scripts() const { return m_dir->filePath(QStringLiteral("Scripts")); }
  QString ScriptFile(const QString& name) const { return QDir(Scripts()).filePath(name); }
  ScriptMemo* Memo() const { return m_w->Memo1; }

  void AddScript(const QString& name, const QByteArray& bytes) {
    WriteBytes(ScriptFile(name), bytes);
    m_w->fList->Reread();
  }

  // Selects a script as the user does, by clicking it in the list.
  void Select(const QString& name) {
    const QList<QListWidgetItem*> items = m_w->fList->findItems(name, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    m_w->fList->setCurrentItem(items.front());
  }

  void Type(const QString& text) { QTest::keyClicks(Memo(), text); }

  bool Enabled(int button) const { return m_w->RxSpeedButton[button]->isEnabled(); }

  QStringList MessageTexts() const {
    QStringList texts;
    for (const auto& m : m_prompter.messages) texts << m.text;
    return texts;
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompter = FakePrompter();
    m_platform = FakePlatform();
    m_platform.PlaceIn(m_dir->path());
    m_platform.dialEntries = {QStringLiteral("Office")};
    m_w = std::make_unique<TScriptingEditor>(m_prompter, m_platform);
    m_w->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_w.get()));
  }

  void cleanup() {
    m_w->Changed = false;  // closing must not ask
    m_w.reset();
    m_dir.reset();
  }

  void startsEmptyWithTheLayoutOfTheForm() {
    QVERIFY(QDir(Scripts()).exists());
    QCOMPARE(m_w->fList->count(), 0);
    QCOMPARE(Memo()->LineCount(), 0);
    QVERIFY(!m_w->Changed);
    QCOMPARE(m_w->StatusText(1), QStringLiteral("..."));
    QVERIFY(!m_w->Light->IsOn());
    QVERIFY(!m_w->SaveBtn->isEnabled());
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
      QVERIFY2(Enabled(n), qPrintable(QString::number(n)));
    QCOMPARE(m_w->Splitter1->sizes().value(0), 106);
    QCOMPARE(Memo()->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(Memo()->font().pixelSize(), 13);
    QCOMPARE(Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(m_w->sBarPanel0->width(), 420);
    QCOMPARE(m_w->sBarPanel1->width(), 100);
    QCOMPARE(m_w->ServerTypeNames.size(), 13);
    QCOMPARE(m_w->ServerTypeNames.value(2), QStringLiteral("NT/Dos"));
    QCOMPARE(m_w->RxSpeedButton[6]->toolTip(), QStringLiteral("Syntax check commands..."));
    QCOMPARE(m_w->RxSpeedButton[2]->menu()->actions().size(), 5);
  }

  void loadsUnscramblesAndColours() {
    AddScript(QStringLiteral("b.ftp"), "x\r\n");
    AddScript(QStringLiteral("a.ftp"), QByteArray("; upload\r\n   get a b\r\nPassword=\"\xFF") +
                                           QByteArray::fromStdString(std::string("\x7F"
                                                                                 "41")) +
                                           "\xFF\"\rbogus\n:Done  \r\n");
    QCOMPARE(m_w->fList->item(0)->text(), QStringLiteral("a.ftp"));
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Memo()->Lines(), (QStringList{QStringLiteral("; upload"), QStringLiteral("   get a b"),
                                           QStringLiteral("Password=\"A\""),
                                           QStringLiteral("bogus"), QStringLiteral(":Done  ")}));
    QCOMPARE(m_w->ScriptPath, ScriptFile(QStringLiteral("a.ftp")));
    QCOMPARE(m_w->StatusText(0), ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(!m_w->Changed);
    QCOMPARE(Memo()->StyleAt(0, 0).colour, StyleColour::Red);
    QCOMPARE(Memo()->StyleAt(1, 0), CharStyle{});  // indentation untouched
    QCOMPARE(Memo()->StyleAt(1, 3), kBlueBold);
    QCOMPARE(Memo()->StyleAt(1, 6), kPlainText);
    QCOMPARE(Memo()->StyleAt(3, 0), CharStyle{});
    QCOMPARE(Memo()->StyleAt(4, 4), kBlueBold);
    QCOMPARE(Memo()->StyleAt(4, 5), kPlainText);
    QCOMPARE(Memo()->textCursor().position(), 0);
    QCOMPARE(m_w->fList->SelectedPath(), ScriptFile(QStringLiteral("a.ftp")));
    // What is drawn: the visible blocks' layouts carry the colours once painted.
    Memo()->viewport()->repaint();
    const auto formats = Memo()->document()->findBlockByNumber(1).layout()->formats();
    QCOMPARE(formats.size(), 2);
    QCOMPARE(formats[0].start, 3);
    QCOMPARE(formats[0].length, 3);
    QCOMPARE(formats[0].format.foreground().color(), QColor(0, 0, 255));
    QCOMPARE(formats[0].format.fontWeight(), int(QFont::Bold));
    // Loading is not an edit: nothing to undo.
    QVERIFY(!Memo()->document()->isUndoAvailable());
  }

  void aScriptWithoutLinesDisablesTheContentButtons() {
    AddScript(QStringLiteral("empty.ftp"), "");
    AddScript(QStringLiteral("full.ftp"), "connect\r\n");
    Select(QStringLiteral("empty.ftp"));
    for (int n : {4, 5, 8, 6, 9, 10, 11, 3}) QVERIFY(!Enabled(n));
    Select(QStringLiteral("full.ftp"));
    for (int n : {4, 5, 8, 6, 9, 10, 11, 3}) QVERIFY(Enabled(n));
  }

  void keysAndTypingMarkTheScriptChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QTest::keyClick(Memo(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_Down);
    QTest::keyClick(Memo(), Qt::Key_F5);
    QVERIFY(!m_w->Changed);
    m_w->Copy1Click();
    QVERIFY(!m_w->Changed);
    QTest::keyClick(Memo(), Qt::Key_Escape);
    QVERIFY(m_w->Changed);
    QCOMPARE(m_w->StatusText(1), QStringLiteral("Changed!"));
    QVERIFY(m_w->Light->IsOn() && m_w->Light->IsBlinking());
    QVERIFY(m_w->SaveBtn->isEnabled());

    m_w->SaveBtnClick();
    QVERIFY(!m_w->Changed && !m_w->Light->IsOn() && !m_w->SaveBtn->isEnabled());
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    QTest::keyClick(Memo(), Qt::Key_A, Qt::ShiftModifier);  // a typed capital
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    QTest::keyClick(m_w->fList, Qt::Key_Delete);  // the window sees keys before its controls
    QVERIFY(m_w->Changed);
  }

  void pastingCuttingAndUndoingMarkTheScriptChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QApplication::clipboard()->setText(QStringLiteral("x"));
    m_w->Paste1Click();
    QCOMPARE(Memo()->LineText(0), QStringLiteral("xconnect"));
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo()->LineText(0), QStringLiteral("connect"));
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    QTest::keyClick(Memo(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    m_w->SelectAll1Click();
    m_w->Cut1Click();
    QCOMPARE(Memo()->LineCount(), 0);
    QVERIFY(m_w->Changed);
    m_w->SaveBtnClick();
    m_w->Cut1Click();  // nothing selected, nothing changes
    QVERIFY(!m_w->Changed);
  }

  void colouringFollowsTheCaretLineAndNeverEntersTheUndoHistory() {
    AddScript(QStringLiteral("a.ftp"), "");
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("get a b"));
    QCOMPARE(Memo()->StyleAt(0, 0), kBlueBold);
    QCOMPARE(Memo()->StyleAt(0, 2), kBlueBold);
    QCOMPARE(Memo()->StyleAt(0, 3), kPlainText);
    // Deleting the "E" leaves the unrecognised "GT" as it was.
    Memo()->MoveCaretToLine(0);
    QTest::keyClick(Memo(), Qt::Key_Right);
    QTest::keyClick(Memo(), Qt::Key_Delete);
    QCOMPARE(Memo()->LineText(0), QStringLiteral("gt a b"));
    QCOMPARE(Memo()->StyleAt(0, 1), kBlueBold);

    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Memo()->LineText(0), QStringLiteral("get a b"));
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Memo()->LineText(0) != QStringLiteral("get a b"));
    QTest::keyClick(Memo(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(Memo(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Memo()->LineText(0), QStringLiteral("gt a b"));
    QVERIFY(!Memo()->document()->isRedoAvailable());
  }

  void colouringRulesOfTheCaretLine() {
    Memo()->SetLines({QStringLiteral("x"), QStringLiteral("y")});
    // A selection is collapsed to its start when a line is formatted.
    Memo()->MoveCaretToLine(1);
    Memo()->SetSelectionLength(1);
    Memo()->insertPlainText(QStringLiteral(";"));
    QCOMPARE(Memo()->LineText(1), QStringLiteral(";"));
    QCOMPARE(Memo()->StyleAt(1, 0).colour, StyleColour::Red);
    // Pasting several lines colours only the line where the caret ends.
    Memo()->MoveCaretToLine(0);
    Memo()->insertPlainText(QStringLiteral("connect\nget a b\n"));
    QCOMPARE(Memo()->StyleAt(0, 0), CharStyle{});
    QCOMPARE(Memo()->StyleAt(1, 0), CharStyle{});
    // A nested call changes nothing.
    ColouringInProgress = true;
    m_w->ColourLine(0);
    ColouringInProgress = false;
    QCOMPARE(Memo()->StyleAt(0, 0), CharStyle{});
    m_w->ColourLine(0);
    QCOMPARE(Memo()->StyleAt(0, 0), kBlueBold);
    QVERIFY(!ColouringInProgress);
    Memo()->MoveCaretToLine(2);
    m_w->ColourAllLines();
    QCOMPARE(Memo()->StyleAt(1, 0), kBlueBold);
    QCOMPARE(Memo()->textCursor().position(), 0);
  }

  void saveWritesScrambledCrLfAndOnlyWhenChanged() {
    AddScript(QStringLiteral("a.ftp"), "connect\n");
    Select(QStringLiteral("a.ftp"));
    QFile::remove(ScriptFile(QStringLiteral("a.ftp")));
    m_w->SaveBtnClick();  // unchanged: nothing written
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    Memo()->SetLines({QStringLiteral("connect"), QStringLiteral("  password = \"abc\"")});
    m_w->MarkChanged();
    m_w->SaveBtnClick();
    QVERIFY(m_prompter.saveRequests.isEmpty());
    QByteArray bytes = ReadBytes(ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(bytes.startsWith("connect\r\nPassword=\"\xFF"));
    QVERIFY(bytes.endsWith("\xFF\"\r\n"));
    QVERIFY(!bytes.contains("abc"));
    QCOMPARE(bytes.size(), qsizetype(9 + 9 + 3 + 4 + 2));
    QVERIFY(!m_w->Changed);
    // Load it again: the value comes back plain.
    AddScript(QStringLiteral("b.ftp"), "x\n");
    Select(QStringLiteral("b.ftp"));
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Memo()->LineText(1), QStringLiteral("Password=\"abc\""));
  }

  void saveAsReplacesBlanksAndAsksBeforeReplacingAnotherScript() {
    Memo()->SetLines({QStringLiteral("connect")});
    m_w->MarkChanged();
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_w->SaveBtnClick();  // unnamed: Save As
    QCOMPARE(m_prompter.saveRequests.size(), 1);
    QCOMPARE(m_prompter.saveRequests[0].folder, QDir::cleanPath(Scripts()));
    QCOMPARE(m_prompter.saveRequests[0].filter, QStringLiteral("Script files (*.ftp)"));
    QCOMPARE(m_prompter.saveRequests[0].defaultSuffix, QStringLiteral("ftp"));
    QCOMPARE(m_w->ScriptPath, ScriptFile(QStringLiteral("my_first.ftp")));
    QCOMPARE(ReadBytes(m_w->ScriptPath), QByteArray("connect\r\n"));
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("my first.ftp"))));
    QCOMPARE(m_w->fList->SelectedPath(), ScriptFile(QStringLiteral("my_first.ftp")));
    QVERIFY(m_prompter.messages.isEmpty());

    // The changed name is an existing script: the user is asked; No writes nothing.
    Memo()->SetLines({QStringLiteral("disconnect")});
    m_w->MarkChanged();
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_prompter.answers.push_back(MessageAnswer::No);
    QVERIFY(!m_w->RxSpeedButton1Click());
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.messages[0].icon, MessageIcon::Confirmation);
    QCOMPARE(m_prompter.messages[0].buttons, MessageButtons::YesNo);
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("my_first.ftp"))), QByteArray("connect\r\n"));
    QVERIFY(m_w->Changed);
    // Yes replaces it.
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("my first.ftp")));
    m_prompter.answers.push_back(MessageAnswer::Yes);
    QVERIFY(m_w->RxSpeedButton1Click());
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("my_first.ftp"))), QByteArray("disconnect\r\n"));
    QCOMPARE(m_prompter.saveRequests.last().fileName, QStringLiteral("my_first.ftp"));

    // Into another folder: the list follows.
    QDir(m_dir->path()).mkdir(QStringLiteral("elsewhere"));
    const QString other = m_dir->filePath(QStringLiteral("elsewhere/x y.ftp"));
    m_prompter.saveNames.push_back(other);
    QVERIFY(m_w->RxSpeedButton1Click());
    QCOMPARE(m_w->fList->Folder(), QDir::cleanPath(m_dir->filePath(QStringLiteral("elsewhere"))));
    QCOMPARE(m_w->fList->SelectedPath(), m_dir->filePath(QStringLiteral("elsewhere/x_y.ftp")));
  }

  void aCancelledOrFailedSaveKeepsTheDocumentChangedAndStopsTheAction() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    AddScript(QStringLiteral("b.ftp"), "disconnect\r\n");
    // Unnamed and changed; Yes, then the save dialog is cancelled.
    Memo()->SetLines({QStringLiteral("new text")});
    m_w->MarkChanged();
    m_prompter.answers.push_back(MessageAnswer::Yes);
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(Memo()->LineText(0), QStringLiteral("new text"));
    QVERIFY(m_w->Changed);
    QCOMPARE(m_w->fList->SelectedPath(), QString());

    // Named and changed, but its file cannot be written.
    m_w->Changed = false;
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("x"));
    QFile::remove(ScriptFile(QStringLiteral("a.ftp")));
    QDir(Scripts()).mkdir(QStringLiteral("a.ftp"));  // a folder in the file's place
    m_prompter.messages.clear();
    m_prompter.answers.push_back(MessageAnswer::Yes);
    Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_prompter.messages.size(), 2);
    QCOMPARE(m_prompter.messages[1].icon, MessageIcon::Error);
    QVERIFY(m_prompter.messages[1].text.contains(ScriptFile(QStringLiteral("a.ftp"))));
    QVERIFY(m_w->Changed);
    QCOMPARE(Memo()->LineText(0), QStringLiteral("xconnect"));
    QCOMPARE(m_w->ScriptPath, ScriptFile(QStringLiteral("a.ftp")));

    // Closing asks, the save fails again, and the window stays open.
    m_prompter.answers.push_back(MessageAnswer::Yes);
    QVERIFY(!m_w->close());
    QVERIFY(m_w->isVisible());
  }

  void aCharacterOutsideTheCodePageRefusesTheSave() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    Memo()->SetLines({QStringLiteral("connect"), QString::fromUtf16(u"send \"\u4E2D\" \"b\"")});
    m_w->MarkChanged();
    m_w->SaveBtn->click();
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(m_prompter.messages[0].text.contains(QStringLiteral("line 2")));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("connect\r\n"));
    QVERIFY(m_w->Changed);
    QVERIFY(m_w->SaveBtn->isEnabled());
  }

  void removeKeepsTheTextAsAnUnnamedDocument() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    m_prompter.answers.push_back(MessageAnswer::No);
    m_w->RxSpeedButton4Click();
    QCOMPARE(m_prompter.messages.value(0).text, QStringLiteral("Delete script: \"a.ftp\"?"));
    QVERIFY(QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    m_prompter.answers.push_back(MessageAnswer::Yes);
    m_w->RxSpeedButton4Click();
    QVERIFY(!QFile::exists(ScriptFile(QStringLiteral("a.ftp"))));
    QCOMPARE(m_w->fList->count(), 0);
    QVERIFY(m_w->ScriptPath.isEmpty());
    QCOMPARE(Memo()->LineText(0), QStringLiteral("connect"));
    m_w->SaveBtnClick();
    QVERIFY(m_prompter.saveRequests.isEmpty());
    Type(QStringLiteral("x"));
    m_w->SaveBtnClick();
    QCOMPARE(m_prompter.saveRequests.size(), 1);
  }

  void selectingAnotherScriptAsksFirst() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    AddScript(QStringLiteral("b.ftp"), "disconnect\r\n");
    Select(QStringLiteral("a.ftp"));
    Type(QStringLiteral("x"));
    m_prompter.answers.push_back(MessageAnswer::No);
    Select(QStringLiteral("b.ftp"));
    QCOMPARE(m_prompter.messages.value(0).text,
             QStringLiteral("The file has changed...\n\nDo you want to save the changed file?"));
    QCOMPARE(Memo()->LineText(0), QStringLiteral("disconnect"));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("a.ftp"))), QByteArray("connect\r\n"));
    Type(QStringLiteral("y"));
    m_prompter.answers.push_back(MessageAnswer::Yes);
    Select(QStringLiteral("a.ftp"));
    QCOMPARE(ReadBytes(ScriptFile(QStringLiteral("b.ftp"))), QByteArray("ydisconnect\r\n"));
    QCOMPARE(Memo()->LineText(0), QStringLiteral("connect"));
  }

  void syntaxCheckSelectsAndReportsTheFirstFaultyLine() {
    Memo()->SetLines(
        {QStringLiteral("connect"), QStringLiteral("  HOST \"x\""), QStringLiteral("bogus")});
    m_w->RxSpeedButton6Click();
    QCOMPARE(m_prompter.messages.value(0).text,
             QStringLiteral("Errors occured in this line:\n\n  HOST \"x\"\n\nPlease correct and "
                            "try again!"));
    QCOMPARE(m_prompter.messages.value(0).icon, MessageIcon::Information);
    QCOMPARE(Memo()->textCursor().selectedText(), QStringLiteral("  HOST \"x\""));

    Memo()->SetLines({QStringLiteral("DialEntry=\"\"")});
    m_w->RxSpeedButton6Click();
    QCOMPARE(m_prompter.messages.value(1).text,
             QStringLiteral("Error found: Dial entry not found!\n\nDialEntry=\"\"\n\nPlease "
                            "correct and try again!"));

    Memo()->SetLines({QStringLiteral("DIALENTRY= \"Office\""), QStringLiteral(";x")});
    m_w->RxSpeedButton6Click();
    QCOMPARE(m_prompter.messages.value(2).text,
             QStringLiteral("No errors found in script!\n\nNote: Command parameters are not "
                            "validated.\nTry executing the script for such validations!"));
    QVERIFY(!m_w->Changed);
  }

  void powerMenuItemsNeedANamedScript() {
    m_w->Power1Click();
    QVERIFY(!m_w->CreateaEXEprogramforthescript1->isEnabled());
    Memo()->SetLines({QStringLiteral("connect")});
    m_prompter.saveNames.push_back(ScriptFile(QStringLiteral("p.ftp")));
    QVERIFY(m_w->RxSpeedButton1Click());
    m_w->Power1Click();
    QVERIFY(m_w->CreateaEXEprogramforthescript1->isEnabled());
    QVERIFY(m_w->AddthisscripttoExplorersSendTocontextmenu1->isEnabled());
    QVERIFY(m_w->RemovethisscriptfromExplorersSendTocontextmenu1->isEnabled());
  }

  void closingStoresTheWindowSettings() {
    m_w->Splitter1->setSizes({150, 400});
    m_w->MPanel1Toggle->setChecked(true);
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
    TScriptingEditor again(m_prompter, m_platform);
    QCOMPARE(again.Splitter1->sizes().value(0), 150);
    QVERIFY(again.MPanel1Toggle->isChecked());
  }
};

QTEST_MAIN(ScriptingEditorTest)
#include "ScriptingEditorTest.moc"
