#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "tests/support/MainWindowFixture.h"

namespace {

// Counts the paintings of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// Scripts far longer than usual: of many lines, and of one very long line.
class LongScriptTest : public QObject {
  Q_OBJECT

 private slots:
  void aLongScriptGoesInPieceByPieceShowingItsProgress() {
    MainWindowFixture f;
    f.Open();
    f.window->show();
    QByteArray bytes;
    for (int i = 0; i < 200'000; ++i)
      bytes += "GET \"/remote/file" + QByteArray::number(i) + "\"\r\n";
    f.AddScript(QStringLiteral("long.ftp"), bytes);
    QStringList shown;
    connect(&f.Editor(), &ScriptTextEdit::loadProgress, &f.Editor(),
            [&] { shown << f.window->statusBar()->currentMessage(); });
    QSignalSpy progress(&f.Editor(), &ScriptTextEdit::loadProgress);
    f.Select(QStringLiteral("long.ftp"));
    // About 5 MB: a message after each of the pieces, the last one ends it.
    QVERIFY2(progress.size() >= 4, qPrintable(QString::number(progress.size())));
    qint64 before = 0;
    for (const QList<QVariant>& p : progress) {
      QVERIFY(p[0].toLongLong() > before);
      before = p[0].toLongLong();
    }
    QCOMPARE(progress.last()[0], progress.last()[1]);
    QVERIFY2(shown.first().startsWith(QLatin1String("Loading the script: ")),
             qPrintable(shown.first()));
    QCOMPARE(f.window->statusBar()->currentMessage(), QString());
    // The text is the file's, whole, and nothing of the load can be undone.
    ScriptTextEdit& editor = f.Editor();
    QCOMPARE(editor.LineCount(), 200'000);
    QCOMPARE(editor.LineText(0), QStringLiteral("GET \"/remote/file0\""));
    QCOMPARE(editor.LineText(199'999), QStringLiteral("GET \"/remote/file199999\""));
    QVERIFY(!editor.document()->isUndoAvailable());
    // Colours reach lines loaded in the later pieces too.
    QCOMPARE(editor.StyleAt(150'000, 0).bold, true);
    QCOMPARE(editor.StyleAt(150'000, 0).colour, StyleColour::Blue);
    f.Type(QStringLiteral("x"));
    QVERIFY(editor.document()->isUndoAvailable());
  }

  void aTextPutInWhileAnotherGoesInReplacesIt() {
    ScriptTextEdit editor;
    const QString big =
        QString(3 * ScriptTextEdit::kLoadPiece, QLatin1Char('a'))
            .replace(QLatin1String("aaaaaaaaaaaaaaaa"), QLatin1String("aaaaaaaaaaaaaaa\n"));
    bool once = false;
    connect(&editor, &ScriptTextEdit::loadProgress, &editor, [&] {
      if (!std::exchange(once, true)) editor.SetText(QStringLiteral("small\ntext"));
    });
    editor.SetText(big);
    QCOMPARE(editor.toPlainText(), QStringLiteral("small\ntext"));
    QCOMPARE(editor.Styles().LineCount(), 2);
    QVERIFY(!editor.document()->isUndoAvailable());
    // A long text on its own goes in whole, as it was.
    editor.SetText(big);
    QCOMPARE(editor.toPlainText(), big);
    QCOMPARE(editor.Styles().LineCount(), editor.LineCount());
    QVERIFY(!editor.document()->isUndoAvailable());
  }

  void theCaretDoesNotBlinkInAVeryLongLine() {
    MainWindowFixture f;
    f.Open();
    f.AddScript(QStringLiteral("wide.ftp"),
                "MESSAGE \"" + QByteArray(ScriptTextEdit::kLongLine, 'a') + "\"\r\nconnect\r\n");
    f.window->show();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.Select(QStringLiteral("wide.ftp"));
    // It is named, as other editors name such lines.
    QCOMPARE(f.window->statusBar()->currentMessage(),
             QStringLiteral("Line 1 holds %L1 characters: editing it is slow.")
                 .arg(ScriptTextEdit::kLongLine + 10));
    ScriptTextEdit& editor = f.Editor();
    editor.setFocus();
    QTRY_VERIFY(editor.hasFocus());
    PaintCounter counter;
    editor.viewport()->installEventFilter(&counter);
    const int flash = QApplication::cursorFlashTime();
    QVERIFY(flash > 0);
    for (const int line : {1, 0}) {
      editor.MoveCaretToLine(line);
      QTest::keyClick(&editor, Qt::Key_End);  // a key shows the caret
      QTest::qWait(50);
      counter.paints = 0;
      QTest::qWait(flash * 2);
      if (line == 1) {
        QVERIFY2(counter.paints >= 2, "a caret in a short line blinks");
      } else {
        QCOMPARE(counter.paints, 0);  // nothing draws the long line again
        // It keeps its glyphs, so that the caret is placed without shaping it again.
        QVERIFY(editor.document()->firstBlock().layout()->cacheEnabled());
      }
    }
    editor.viewport()->removeEventFilter(&counter);
  }
};

QTEST_MAIN(LongScriptTest)
#include "LongScriptTest.moc"
