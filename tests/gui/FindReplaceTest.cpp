#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>

#include "editor/FindReplace.h"
#include "editor/SearchDialog.h"
#include "tests/support/MainWindowFixture.h"

// Find, Find Next, Replace and Replace All through the Search menu and the two dialogs.
class FindReplaceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  SearchDialog& Dialog(const char* name) { return m_f->Find<SearchDialog>(name); }
  void SetText(const char* dialog, const char* field, const QString& text) {
    Child<QLineEdit>(Dialog(dialog), field)->setText(text);
  }
  void Press(const char* dialog, const char* button) {
    Child<QPushButton>(Dialog(dialog), button)->click();
  }
  void SetCaret(int at, int selected = 0) {
    QTextCursor cursor = m_f->Editor().textCursor();
    cursor.setPosition(at);
    cursor.setPosition(at + selected, QTextCursor::KeepAnchor);
    m_f->Editor().setTextCursor(cursor);
  }
  int SelectionStart() const { return m_f->Editor().textCursor().selectionStart(); }
  QString Selected() const { return m_f->Editor().textCursor().selectedText(); }
  QString Text() const { return m_f->Editor().toPlainText(); }
  // Opens the replace dialog at the caret with these texts.
  void OpenReplace(const QString& find, const QString& replace) {
    m_f->Action(TriggerName::kReplaceItem).trigger();
    SetText("ReplaceDialog", "FindText", find);
    SetText("ReplaceDialog", "ReplaceText", replace);
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open();
    m_f->window->show();
    m_f->Editor().SetLines(
        {QStringLiteral("get a"), QStringLiteral("get b"), QStringLiteral("get c")});
    m_f->window->MarkUnchanged();
    SetCaret(0);
  }

  void cleanup() { m_f.reset(); }

  void findNextWalksOnFromTheCaretWithoutWrapping() {
    SetCaret(3);
    m_f->Action(TriggerName::kFindItem).trigger();
    QVERIFY(Dialog("FindDialog").isVisible());
    SetText("FindDialog", "FindText", QStringLiteral("GET"));
    Child<QRadioButton>(Dialog("FindDialog"), "Up")->setChecked(true);  // still downwards
    Press("FindDialog", "FindNextButton");
    QCOMPARE(SelectionStart(), 6);
    QCOMPARE(m_f->window->Search().SearchPos(), 9);
    SetCaret(0);  // moving the caret does not move the search
    m_f->Action(TriggerName::kFindNextItem).trigger();
    QCOMPARE(SelectionStart(), 12);
    m_f->Action(TriggerName::kFindNextItem)
        .trigger();  // nothing more: no message, the selection stays
    QCOMPARE(SelectionStart(), 12);
    QCOMPARE(m_f->prompter.messages.size(), 0);
    QVERIFY(Dialog("FindDialog").isVisible());
  }

  void aDialogThatCoversTheHitMovesOffItsLine() {
    const QRect screen(0, 0, 1000, 800);
    const struct {
      QRect dialog;
      QRect hit;
      QPoint to;
    } cases[] = {
        {{100, 100, 300, 150}, {0, 400, 900, 16}, {100, 100}},  // clear of it: stays
        {{100, 350, 300, 150}, {0, 400, 900, 16}, {100, 424}},  // covers it: below
        {{100, 600, 300, 150}, {0, 700, 900, 16}, {100, 542}},  // no room below: above
        {{100, 0, 300, 790}, {0, 10, 900, 16}, {100, 34}},      // room nowhere: below
    };
    for (const auto& c : cases) QCOMPARE(PlaceOffHit(c.dialog, c.hit, screen), c.to);

    // Through the dialog: a hit under it moves the dialog, and the hit stays selected.
    m_f->Action(TriggerName::kFindItem).trigger();
    SearchDialog& dialog = Dialog("FindDialog");
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect line = m_f->Editor().cursorRect();
    const QPoint lineAt = m_f->Editor().viewport()->mapToGlobal(QPoint(0, line.top()));
    dialog.move(lineAt.x(), lineAt.y() - 10);
    QTRY_VERIFY(
        dialog.frameGeometry().contains(QPoint(dialog.frameGeometry().center().x(), lineAt.y())));
    SetText("FindDialog", "FindText", QStringLiteral("get a"));
    Press("FindDialog", "FindNextButton");
    QCOMPARE(Selected(), QStringLiteral("get a"));
    QTRY_VERIFY(dialog.frameGeometry().top() > lineAt.y() ||
                dialog.frameGeometry().bottom() < lineAt.y());
  }

  void aSelectionFixesTheSpanUntilTheDialogIsShownAgain() {
    SetCaret(0, 4);  // "get ": every search covers 4 characters from where it starts
    m_f->Action(TriggerName::kFindItem).trigger();
    QCOMPARE(m_f->window->Search().SearchSpan(), 4);
    SetText("FindDialog", "FindText", QStringLiteral("get"));
    m_f->Action(TriggerName::kFindNextItem).trigger();
    QCOMPARE(SelectionStart(), 0);  // offset 0 is found
    m_f->Action(TriggerName::kFindNextItem).trigger();
    QCOMPARE(SelectionStart(), 0);  // 3..7 does not hold the "get" at 6
    SetCaret(5);
    m_f->Action(TriggerName::kFindItem)
        .trigger();  // shown again: a new range, from the caret to the end
    QCOMPARE(m_f->window->Search().SearchSpan(), 17);
    m_f->Action(TriggerName::kFindNextItem).trigger();
    QCOMPARE(SelectionStart(), 6);
  }

  void replaceAsksPerOccurrenceAndMarksTheScriptChangedOnce() {
    OpenReplace(QStringLiteral("get"), QStringLiteral("send"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    Press("ReplaceDialog", "ReplaceButton");
    QCOMPARE(m_f->prompter.messages.last().text,
             QStringLiteral("Replace this occurrence of get? "));
    QCOMPARE(m_f->prompter.messages.last().buttons, MessageButtons::YesNoCancel);
    QCOMPARE(Text(), QStringLiteral("send a\nget b\nget c"));  // offset 0 replaced
    QVERIFY(m_f->window->IsChanged());
    QCOMPARE(m_f->window->StatusText(1), QStringLiteral("Changed!"));
    QCOMPARE(m_f->window->Search().SearchPos(), 4);
    m_f->prompter.answers = {MessageAnswer::No};
    Press("ReplaceDialog", "ReplaceButton");
    QCOMPARE(Selected(), QStringLiteral("get"));  // declined, still selected
    QCOMPARE(SelectionStart(), 7);
    QCOMPARE(m_f->window->Search().SearchPos(), 10);
    m_f->prompter.answers = {MessageAnswer::Cancel};
    Press("ReplaceDialog", "ReplaceButton");
    QVERIFY(!Dialog("ReplaceDialog").isVisible());
    QCOMPARE(m_f->window->Search().SearchPos(), 10);
    QCOMPARE(Text(), QStringLiteral("send a\nget b\nget c"));
  }

  void replaceAfterFindNextOffersTheNextOccurrence() {
    OpenReplace(QStringLiteral("get"), QStringLiteral("x"));
    Press("ReplaceDialog", "FindNextButton");
    QCOMPARE(SelectionStart(), 0);
    m_f->prompter.answers = {MessageAnswer::Yes};
    Press("ReplaceDialog", "ReplaceButton");
    QCOMPARE(Text(), QStringLiteral("get a\nx b\nget c"));
  }

  void replaceWithoutAHitSaysSoAndKeepsThePosition() {
    SetCaret(13);
    OpenReplace(QStringLiteral("get"), QStringLiteral("x"));
    Press("ReplaceDialog", "ReplaceButton");
    QCOMPARE(m_f->MessageTexts(), QStringList{QStringLiteral("Could not find \"get\" in Script.")});
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(Dialog("ReplaceDialog").isVisible());
    QCOMPARE(m_f->window->Search().SearchPos(), 13);
  }

  void replaceAllWithNoCancelAndAll() {
    OpenReplace(QStringLiteral("get"), QString());  // an empty replacement deletes
    m_f->prompter.answers = {MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Cancel};
    Press("ReplaceDialog", "ReplaceAllButton");
    QCOMPARE(Text(), QStringLiteral("get a\n b\nget c"));
    QCOMPARE(m_f->prompter.messages.size(), 3);
    QCOMPARE(m_f->prompter.messages[0].buttons, MessageButtons::YesNoCancelAll);
    QVERIFY(!Dialog("ReplaceDialog").isVisible());

    m_f->Editor().SetLines({QStringLiteral("a a"), QStringLiteral("a")});
    SetCaret(0);
    OpenReplace(QStringLiteral("a"), QStringLiteral("aa"));
    m_f->prompter.messages.clear();
    m_f->prompter.answers = {MessageAnswer::All};
    Press("ReplaceDialog", "ReplaceAllButton");
    QCOMPARE(m_f->prompter.messages.size(), 1);  // All: no further question
    // One pass: every search starts behind the text just inserted.
    QCOMPARE(Text(), QStringLiteral("aa aa\naa"));
    QVERIFY(!Dialog("ReplaceDialog").isVisible());
    QCOMPARE(m_f->window->statusBar()->currentMessage(), QStringLiteral("3 occurrences replaced"));
    // The whole run is one step for Undo.
    m_f->Editor().undo();
    QCOMPARE(Text(), QStringLiteral("a a\na"));

    m_f->prompter.messages.clear();
    SetCaret(0);
    OpenReplace(QStringLiteral("zzz"), QStringLiteral("y"));
    Press("ReplaceDialog", "ReplaceAllButton");  // no hit: no message, the dialog closes
    QCOMPARE(m_f->prompter.messages.size(), 0);
    QVERIFY(!Dialog("ReplaceDialog").isVisible());
  }

  void undoAndRedoOfAReplaceAllColourTheLinesTheyBringBack() {
    m_f->Editor().SetLines(
        {QStringLiteral("get a"), QStringLiteral("; note"), QStringLiteral("get c")});
    m_f->window->ColourAllLines();
    const CharStyle blueBold{StyleColour::Blue, true};
    QCOMPARE(m_f->Editor().StyleAt(2, 0), blueBold);
    SetCaret(0);
    OpenReplace(QStringLiteral("get"), QStringLiteral("put"));
    m_f->prompter.answers = {MessageAnswer::All};
    Press("ReplaceDialog", "ReplaceAllButton");
    QCOMPARE(Text(), QStringLiteral("put a\n; note\nput c"));
    // Undo from the menu, then Redo and Undo by the editor's own keys.
    auto coloured = [this, blueBold] {
      for (const int line : {0, 2}) {
        QCOMPARE(m_f->Editor().StyleAt(line, 0), blueBold);
        QCOMPARE(m_f->Editor().StyleAt(line, 2), blueBold);
      }
      QCOMPARE(m_f->Editor().StyleAt(1, 0).colour, StyleColour::Red);
    };
    m_f->Action(TriggerName::kUndoItem).trigger();
    QCOMPARE(Text(), QStringLiteral("get a\n; note\nget c"));
    coloured();
    QTest::keyClick(&m_f->Editor(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Text(), QStringLiteral("put a\n; note\nput c"));
    QTest::keyClick(&m_f->Editor(), Qt::Key_Z, Qt::ControlModifier);
    coloured();
    QCOMPARE(Text(), QStringLiteral("get a\n; note\nget c"));
    QVERIFY(m_f->window->IsChanged());
  }

  void wholeWordAndMatchCaseComeFromTheDialog() {
    m_f->Editor().SetLines({QStringLiteral("target GET get")});
    SetCaret(0);
    m_f->Action(TriggerName::kFindItem).trigger();
    SetText("FindDialog", "FindText", QStringLiteral("get"));
    Child<QCheckBox>(Dialog("FindDialog"), "WholeWord")->setChecked(true);
    Child<QCheckBox>(Dialog("FindDialog"), "MatchCase")->setChecked(true);
    Press("FindDialog", "FindNextButton");
    QCOMPARE(SelectionStart(), 11);
  }
};

QTEST_MAIN(FindReplaceTest)
#include "FindReplaceTest.moc"
