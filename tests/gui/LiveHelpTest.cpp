#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <random>

#include "app/SubsystemCommands.h"
#include "editor/LineMirror.h"
#include "editor/LineNumberArea.h"
#include "editor/LiveProblems.h"
#include "editor/ScriptProblems.h"
#include "editor/StatementCompletion.h"
#include "editor/StatementTip.h"
#include "script/CommandTable.h"
#include "script/StatementHelp.h"
#include "tests/support/MainWindowFixture.h"

// Help as the script is typed: its problems underlined, listed and counted; statement words
// completed and explained; line numbers; Go to line.
class LiveHelpTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  QListView& Problems() const { return m_f->Find<QListView>("ProblemsList"); }
  int Rows() const { return Problems().model()->rowCount(); }
  QString Row(int row) const { return Problems().model()->index(row, 0).data().toString(); }
  QString Count() const { return m_f->Find<QLabel>("ProblemCount").text(); }

  void OpenScript(const QByteArray& bytes) {
    m_f->AddScript(QStringLiteral("s.ftp"), bytes);
    m_f->Select(QStringLiteral("s.ftp"));
  }

  // Types at the end of the text, "\n" as the Enter key.
  void TypeAtEnd(const QString& text) {
    m_f->Editor().moveCursor(QTextCursor::End);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(&m_f->Editor(), Qt::Key_Return);
      m_f->Type(lines[i]);
    }
  }

  QString CaretLineText() const { return m_f->Editor().textCursor().block().text(); }

  static QStringList BlocksOf(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) lines << b.text();
    return lines;
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    MainWindow& w = m_f->Open(
        [this](MainWindow& window) { AddSubsystemCommands(window, m_f->prompter, m_f->platform); });
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
  }

  void cleanup() { m_f.reset(); }

  // The copy of the lines handed to the analysis is the document's after any edit: typing,
  // line breaks, removals across lines, undo and redo, a whole new text.
  void theLineCopyFollowsEveryEdit() {
    // A document tells its changes once it has a layout, as an editor's has.
    QPlainTextEdit editor;
    QTextDocument& document = *editor.document();
    document.setPlainText(QStringLiteral("one\ntwo\nthree"));
    LineMirror mirror(document);
    QCOMPARE(mirror.Lines(), BlocksOf(document));
    std::mt19937 random(41);
    const QString pieces[] = {QStringLiteral("x"), QStringLiteral("\n"), QStringLiteral("ab\ncd"),
                              QStringLiteral("\n\n"), QString()};
    for (int step = 0; step < 400; ++step) {
      QTextCursor cursor(&document);
      const int size = document.characterCount() - 1;
      const int from = static_cast<int>(random() % static_cast<unsigned>(size + 1));
      const int to = std::min(size, from + static_cast<int>(random() % 12));
      cursor.setPosition(from);
      cursor.setPosition(to, QTextCursor::KeepAnchor);
      const int kind = static_cast<int>(random() % 8);
      if (kind == 6) {
        document.undo();
      } else if (kind == 7) {
        document.redo();
      } else {
        cursor.insertText(pieces[kind % 5]);
      }
      QVERIFY2(
          mirror.Lines() == BlocksOf(document),
          qPrintable(
              QStringLiteral("step %1, edit %2 at %3-%4").arg(step).arg(kind).arg(from).arg(to)));
    }
    // A text of more lines than are followed one by one is read afresh, or adopted.
    QStringList many;
    for (int i = 0; i < LineMirror::kMostLinesFollowed + 5; ++i) many << QString::number(i);
    document.setPlainText(many.join(QLatin1Char('\n')));
    QVERIFY(!mirror.Following());
    QCOMPARE(mirror.Lines(), BlocksOf(document));
    // So is a line too long to copy at every key.
    mirror.Lines();
    QTextCursor(&document).insertText(QString(LineMirror::kLongestLineFollowed, QLatin1Char('x')));
    QVERIFY(!mirror.Following());
    QCOMPARE(mirror.Lines(), BlocksOf(document));
  }

  // A whole new text is read on another thread in the lines the document makes of it.
  void aTextSplitsAsTheDocumentMakesBlocks() {
    const QString texts[] = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("a\n"),
        QStringLiteral("\n\na"),
        QStringLiteral("a\r\nb\rc\n\rd"),
        QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b"),
        QStringLiteral("\r\r\n\n")};
    for (const QString& text : texts) {
      QPlainTextEdit editor;
      QTextDocument& document = *editor.document();
      document.setPlainText(text);
      QStringList split;
      for (const std::u16string_view line :
           BlockLines({reinterpret_cast<const char16_t*>(text.utf16()),
                       static_cast<std::size_t>(text.size())})) {
        split << QString(reinterpret_cast<const QChar*>(line.data()),
                         static_cast<qsizetype>(line.size()));
      }
      QCOMPARE(split, BlocksOf(document));
    }
  }

  // Two faulty lines show after the pause, a third typed joins them; each underlined in its
  // kind's colour.
  void problemsAreUnderlinedListedAndCounted() {
    OpenScript("HOST=example.com\r\nNOSUCHWORD at all\r\nGOTO nowhere\r\nCONNECT\r\n");
    QTRY_COMPARE(Rows(), 2);
    QCOMPARE(Row(0), QStringLiteral("Line 2: no command of the language begins this line"));
    QCOMPARE(Row(1), QStringLiteral(
                         "Line 3: GOTO finds no label \"NOWHERE\": the runner refuses the script"));
    QCOMPARE(Count(), QStringLiteral("1 error, 1 warning"));
    const QList<QTextEdit::ExtraSelection> marks = m_f->Editor().extraSelections();
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0].cursor.block().blockNumber(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), QStringLiteral("NOSUCHWORD"));
    QCOMPARE(marks[1].cursor.selectedText(), QStringLiteral("nowhere"));
    for (const auto& m : marks) {
      QCOMPARE(m.format.underlineStyle(), QTextCharFormat::WaveUnderline);
    }
    QVERIFY(marks[0].format.underlineColor() != marks[1].format.underlineColor());

    TypeAtEnd(QStringLiteral("\nALSOWRONG"));
    // The keys did not wait for the analysis: it follows the pause after them.
    QCOMPARE(Rows(), 2);
    QTRY_COMPARE(Rows(), 3);
    QCOMPARE(Row(2), QStringLiteral("Line 5: no command of the language begins this line"));
    QCOMPARE(Count(), QStringLiteral("2 errors, 1 warning"));
    QCOMPARE(m_f->Editor().extraSelections().size(), 3);

    // Mended, the line leaves the list.
    m_f->Editor().moveCursor(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    m_f->Type(QStringLiteral("DISCONNECT"));
    QTRY_COMPARE(Rows(), 2);
    QCOMPARE(Count(), QStringLiteral("1 error, 1 warning"));
  }

  // Whatever the timing of edits and analyses, what is shown is the analysis of the text shown:
  // a result for a text that changed meanwhile is dropped.
  void noProblemsOfAnOlderTextAreShown() {
    auto& live = *m_f->window->findChild<LiveProblems*>();
    int shown = 0;
    connect(&live, &LiveProblems::problemsChanged, this, [&] {
      ++shown;
      QVERIFY(live.Problems() == AnalyseScriptLines(m_f->Editor().Lines(), {}, {}));
    });
    live.SetPause(0);
    // More than a piece of a load: the analysis that starts as the text goes in shows nothing
    // before all of it is in.
    QStringList bad;
    for (int i = 0; i < 120000; ++i) bad << QStringLiteral("NOSUCH%1").arg(i);
    QVERIFY(bad.join(QLatin1Char('\n')).size() > ScriptTextEdit::kLoadPiece);
    // Another folder while it goes in asks for another analysis, of all of the text still.
    const auto folderChange = connect(&m_f->Editor(), &ScriptTextEdit::loadProgress, this,
                                      [&live] { live.SetFolder(QDir::tempPath()); });
    m_f->Editor().SetLines(bad);
    disconnect(folderChange);
    for (int edit = 0; edit < 20; ++edit) {
      QTest::qWait(edit % 4);  // now and then long enough for an analysis to start
      m_f->Editor().moveCursor(QTextCursor::Start);
      m_f->Type(QStringLiteral("x"));
    }
    m_f->Editor().SetLines({QStringLiteral("HOST=a"), QStringLiteral("CONNECT")});
    QTRY_VERIFY(shown > 0 && live.Problems().empty());
    QCOMPARE(Rows(), 0);
  }

  void enterAndDoubleClickGoToTheLine() {
    OpenScript("HOST=example.com\r\nNOSUCHWORD\r\nCONNECT\r\nGOTO nowhere\r\n");
    QTRY_COMPARE(Rows(), 2);
    QListView& list = Problems();
    list.setFocus();
    list.setCurrentIndex(list.model()->index(1, 0));
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(m_f->Editor().CaretLine(), 3);
    QVERIFY(m_f->Editor().hasFocus());

    list.setFocus();
    const QRect first = list.visualRect(list.model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(m_f->Editor().CaretLine(), 1);
    QVERIFY(m_f->Editor().hasFocus());
  }

  // Keys that only move the focus out of the list change nothing in the script.
  void leavingTheProblemsListByKeyChangesNothing() {
    OpenScript("HOST=example.com\r\nNOSUCHWORD\r\n");
    QTRY_COMPARE(Rows(), 1);
    const QStringList before = m_f->Editor().Lines();
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      Problems().setFocus();
      QTest::keyClick(&Problems(), key);
      QVERIFY(!m_f->window->IsChanged());
      QCOMPARE(m_f->Editor().Lines(), before);
    }
  }

  // Closed with its button, the list comes back from the View menu.
  void theProblemsListComesBackFromTheViewMenu() {
    auto& dock = m_f->Find<QDockWidget>("ProblemsDock");
    QAction& item = m_f->Action("ProblemsItem");
    QVERIFY(dock.isVisible() && item.isChecked());
    dock.close();
    QVERIFY(!dock.isVisible() && !item.isChecked());
    item.trigger();
    QVERIFY(dock.isVisible());
  }

  // The Runs tabs lie beside the Problems list.
  void theRunsPanelIsTabbedWithTheProblems() {
    auto& problems = m_f->Find<QDockWidget>("ProblemsDock");
    auto& runs = m_f->Find<QDockWidget>("RunPanel");
    QVERIFY(m_f->window->tabifiedDockWidgets(&problems).contains(&runs));
    QCOMPARE(m_f->window->dockWidgetArea(&problems), Qt::BottomDockWidgetArea);
    QCOMPARE(Problems().accessibleName(), QStringLiteral("Problems"));
  }

  void completionWritesTheKeywordInTheCaseTyped() {
    const struct {
      const char* typed;
      const char* line;
    } cases[] = {{"ge", "get "}, {"SENDT", "SENDTREE "}, {"Ho", "Host="}};
    auto& completion = *m_f->Editor().findChild<StatementCompletion*>();
    QAbstractItemView* popup = completion.Completer().popup();
    for (const auto& c : cases) {
      TypeAtEnd(QStringLiteral("\n") + QLatin1String(c.typed));
      QTRY_VERIFY2(popup->isVisible(), c.typed);
      QTest::keyClick(popup, Qt::Key_Return);
      QVERIFY(!popup->isVisible());
      QCOMPARE(CaretLineText(), QLatin1String(c.line));
      QVERIFY(m_f->window->IsChanged());
    }
    // Its usage shows at the caret, from the templates.
    const int host = MatchCommand("HOST=x");
    QCOMPARE(completion.Hint(), QLatin1String(StatementUsage(host).data(),
                                              static_cast<qsizetype>(StatementUsage(host).size()))
                                    .trimmed());
    auto& usage = m_f->Find<QLabel>("UsageHint");
    QVERIFY(usage.isVisible());
    QCOMPARE(usage.text(), completion.Hint());
    // Typed up to its blank, a keyword shows its usage too, and it outlasts the key's release.
    TypeAtEnd(QStringLiteral("\nsend "));
    QTest::qWait(50);
    QVERIFY(usage.isVisible());
    QVERIFY2(usage.text().startsWith(QLatin1String("SEND ")), qPrintable(usage.text()));
    // It goes with the caret's leaving the line.
    m_f->Editor().moveCursor(QTextCursor::Start);
    QVERIFY(!usage.isVisible());

    // Escape closes the list and keeps what was typed.
    TypeAtEnd(QStringLiteral("\nre"));
    QTRY_VERIFY(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(CaretLineText(), QStringLiteral("re"));
    // Not offered past the line's first word.
    TypeAtEnd(QStringLiteral(" ge"));
    QVERIFY(!popup->isVisible());
  }

  void aStatementWordsTipIsItsHelpLine() {
    OpenScript("HOST=example.com\r\n  CONNECT\r\nNOSUCHWORD\r\n");
    QTRY_COMPARE(Rows(), 1);
    ScriptTextEdit& editor = m_f->Editor();
    QTextCursor at(editor.document()->findBlockByNumber(1));
    at.setPosition(at.position() + 4);
    const QPoint onConnect = editor.cursorRect(at).center();
    QHelpEvent help(QEvent::ToolTip, onConnect, editor.viewport()->mapToGlobal(onConnect));
    QApplication::sendEvent(editor.viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QString::fromStdString(StatementHelpLine(MatchCommand("CONNECT"))));
    // On an underlined word, the problem found there.
    auto& tip = *editor.findChild<StatementTip*>();
    QTextCursor fault(editor.document()->findBlockByNumber(2));
    fault.setPosition(fault.position() + 3);
    QCOMPARE(tip.TipAt(editor.cursorRect(fault).center()),
             QStringLiteral("no command of the language begins this line"));
    // In the blanks before a word, nothing.
    QTextCursor blank(editor.document()->findBlockByNumber(1));
    QCOMPARE(tip.TipAt(editor.cursorRect(blank).center() + QPoint(2, 0)), QString());
  }

  void theGutterSwitchIsKeptAcrossAReopen() {
    auto* gutter = m_f->Editor().findChild<LineNumberArea*>();
    QVERIFY(gutter->isVisible());  // shown by default
    QVERIFY(gutter->width() > 0);
    QCOMPARE(m_f->Editor().viewport()->x(), m_f->Editor().contentsRect().x() + gutter->width());
    QAction& item = m_f->Action(TriggerName::kLineNumbersItem);
    QVERIFY(item.isCheckable() && item.isChecked());
    item.trigger();
    QVERIFY(!gutter->isVisible());
    QVERIFY(!item.isChecked());

    m_f->Open();
    m_f->window->show();
    QVERIFY(!m_f->Action(TriggerName::kLineNumbersItem).isChecked());
    QVERIFY(!m_f->Editor().findChild<LineNumberArea*>()->isVisible());
    QCOMPARE(m_f->Editor().viewport()->x(), m_f->Editor().contentsRect().x());
    m_f->Action(TriggerName::kLineNumbersItem).trigger();
    m_f->Open();
    m_f->window->show();
    QVERIFY(m_f->Action(TriggerName::kLineNumbersItem).isChecked());
    QVERIFY(m_f->Editor().findChild<LineNumberArea*>()->isVisible());
  }

  void ctrlGGoesToTheLineAsked() {
    OpenScript("HOST=a\r\nUSER=b\r\nCONNECT\r\nDISCONNECT\r\n");
    m_f->prompter.numbers = {3};
    QTest::keyClick(m_f->window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_f->prompter.numberRequests.size(), 1);
    const NumberRequest& asked = m_f->prompter.numberRequests.front();
    QCOMPARE(asked.value, 1);
    QCOMPARE(asked.minimum, 1);
    QCOMPARE(asked.maximum, 4);
    QCOMPARE(m_f->Editor().CaretLine(), 2);
    QVERIFY(m_f->Editor().hasFocus());
    // Cancelled: the caret stays; past the end: the last line.
    QTest::keyClick(m_f->window.get(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_f->Editor().CaretLine(), 2);
    QCOMPARE(m_f->prompter.numberRequests.back().value, 3);
    m_f->prompter.numbers = {99};
    m_f->Action(TriggerName::kGoToLineItem).trigger();
    QCOMPARE(m_f->Editor().CaretLine(), 3);
  }
};

QTEST_MAIN(LiveHelpTest)
#include "LiveHelpTest.moc"
