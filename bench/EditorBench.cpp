// Editor speed, as ratios against a bare QPlainTextEdit with the same text, both measured in the
// same rounds, alternating (min / median / max over the rounds; the median is held to the bound):
//   load: reading, colouring and first painting a 100,000-line script (bound 1.1);
//   keystroke: a key typed at the end of a 100,000-line script, with the repaint it causes
//         (bound 1.5); the live analysis is on, and runs in the pauses of typing as it does;
//   load+live: the load, until the live analysis of the script has been shown (bound 1.2);
//   key+live: the keystroke with the analysis started after every key, without the pause that
//         typing leaves before it: the copy of the lines that it takes, and the analysis
//         running on another thread meanwhile (bound 1.5).
//   long line: a key typed at the end of a script of one 10 MB line, with its repaint (bound 2).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/BenchLines.h"
#include "bench/BenchStats.h"
#include "editor/LiveProblems.h"
#include "editor/ScriptProblems.h"
#include "script/ScriptFile.h"
#include "tests/support/MainWindowFixture.h"

namespace {

int Rounds() {
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  return given ? std::max(1, std::atoi(given)) : 9;
}

// VX_BENCH_ONLY names the one measure to take (load, load+live, keystroke, key+live, long line);
// all when unset.
bool Wanted(const char* what) {
  const char* only = std::getenv("VX_BENCH_ONLY");
  return only == nullptr || *only == '\0' || std::strcmp(only, what) == 0;
}

bool Report(const char* what, std::vector<double> ratios, double ours, double baseline,
            double bound) {
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2];
  std::printf(
      "%-10s %9.3f ms against %9.3f ms (medians)  ratio min %.2f / median %.2f / max %.2f"
      "  (bound %.2f) %s\n",
      what, ours / 1e6, baseline / 1e6, ratios.front(), median, ratios.back(), bound,
      median <= bound ? "ok" : "OVER");
  return median <= bound;
}

// The time of `strokes` keys typed into `editor` at its end, each with the repaint it causes.
double Keystrokes(QWidget& editor, int strokes) {
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < strokes; ++i) {
    QTest::keyClick(&editor, Qt::Key_X);
    QCoreApplication::processEvents();  // the repaint the key asked for
  }
  return static_cast<double>(t.nsecsElapsed()) / strokes;
}

// Loading the text into a bare QPlainTextEdit with the editor's font, and painting it.
double BareLoad(const QString& joined) {
  auto plain = std::make_unique<QPlainTextEdit>();
  plain->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(13);
  plain->setFont(font);
  plain->resize(700, 500);
  plain->show();
  QCoreApplication::processEvents();
  QElapsedTimer t;
  t.start();
  plain->setPlainText(joined);
  plain->repaint();
  return static_cast<double>(t.nsecsElapsed());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  MainWindowFixture fixture;
  QDir(fixture.dir.path()).mkdir(QStringLiteral("Scripts"));
  const std::vector<std::string> lines = BenchScriptLines(100000);
  WriteBytes(fixture.ScriptFile(QStringLiteral("big.ftp")),
             QByteArray::fromStdString(JoinScriptLines(lines)));
  QStringList text;
  for (const std::string& l : lines) text << QString::fromStdString(l);
  const QString joined = text.join(QLatin1Char('\n'));

  bool ok = true;
  const int rounds = Rounds();
  if (Wanted("analysis")) {
    // Without a bound: the live analysis of the whole script, alone, on one thread.
    std::vector<double> times;
    std::size_t found = 0;
    for (int round = 0; round < rounds; ++round) {
      QElapsedTimer t;
      t.start();
      found = AnalyseScriptText(joined, {}, {}).size();
      times.push_back(static_cast<double>(t.nsecsElapsed()));
    }
    std::sort(times.begin(), times.end());
    std::printf("analysis  %9.3f ms min / %.3f median / %.3f max (%zu problems; no bound)\n",
                times.front() / 1e6, Median(times) / 1e6, times.back() / 1e6, found);
  }
  if (Wanted("load")) {
    std::vector<double> ratios, ourTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
      const double bare = BareLoad(joined);
      MainWindow& w = fixture.Open();
      w.resize(800, 600);
      w.show();
      QCoreApplication::processEvents();
      fixture.List().clearSelection();
      QElapsedTimer t;
      t.start();
      fixture.List().setCurrentRow(0);
      w.repaint();
      const double ours = static_cast<double>(t.nsecsElapsed());
      if (fixture.Editor().LineCount() != 100000) {
        std::printf("load did not happen\n");
        return 2;
      }
      fixture.Close();
      ratios.push_back(ours / bare);
      ourTimes.push_back(ours);
      bareTimes.push_back(bare);
    }
    ok = Report("load", ratios, Median(ourTimes), Median(bareTimes), 1.1) && ok;
  }
  if (Wanted("load+live")) {
    std::vector<double> ratios, ourTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
      const double bare = BareLoad(joined);
      MainWindow& w = fixture.Open();
      w.resize(800, 600);
      w.show();
      QCoreApplication::processEvents();
      fixture.List().clearSelection();
      bool analysed = false;
      QObject::connect(w.findChild<LiveProblems*>(), &LiveProblems::problemsChanged, &w,
                       [&analysed] { analysed = true; });
      QElapsedTimer t;
      t.start();
      fixture.List().setCurrentRow(0);
      w.repaint();
      while (!analysed) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      fixture.Editor().viewport()->repaint();  // the underlines
      const double ours = static_cast<double>(t.nsecsElapsed());
      if (fixture.Editor().LineCount() != 100000) {
        std::printf("load did not happen\n");
        return 2;
      }
      fixture.Close();
      ratios.push_back(ours / bare);
      ourTimes.push_back(ours);
      bareTimes.push_back(bare);
    }
    ok = Report("load+live", ratios, Median(ourTimes), Median(bareTimes), 1.2) && ok;
  }
  for (const bool eachKey : {false, true}) {
    if (!Wanted(eachKey ? "key+live" : "keystroke")) continue;
    MainWindow& w = fixture.Open();
    // Without the pause, every key starts an analysis as soon as the window is idle.
    if (eachKey) w.findChild<LiveProblems*>()->SetPause(0);
    w.resize(800, 600);
    w.show();
    fixture.List().setCurrentRow(0);  // the 100,000-line script
    ScriptTextEdit& editor = fixture.Editor();
    editor.moveCursor(QTextCursor::End);
    editor.setFocus();
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setFont(editor.font());
    plain.resize(editor.size());
    plain.setPlainText(joined);
    plain.show();
    plain.moveCursor(QTextCursor::End);
    // The analysis after our keys runs before the plain widget's keys are timed, never during.
    int analyses = 0;
    QObject::connect(w.findChild<LiveProblems*>(), &LiveProblems::problemsChanged, &w,
                     [&analyses] { ++analyses; });
    auto settle = [&analyses] {
      const int before = analyses;
      QElapsedTimer waited;
      waited.start();
      while (analyses == before && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      }
    };
    settle();  // the load's
    const int strokes = 200;
    std::vector<double> ratios, ourTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
      // Alternating which goes first, so that a change of load falls on both.
      const bool oursFirst = round % 2 == 0;
      double ours = 0;
      double bare = 0;
      if (oursFirst) {
        ours = Keystrokes(editor, strokes);
        settle();
      }
      bare = Keystrokes(plain, strokes);
      if (!oursFirst) {
        ours = Keystrokes(editor, strokes);
        settle();
      }
      ratios.push_back(ours / bare);
      ourTimes.push_back(ours);
      bareTimes.push_back(bare);
    }
    ok = Report(eachKey ? "key+live" : "keystroke", ratios, Median(ourTimes), Median(bareTimes),
                1.5) &&
         ok;
    w.MarkUnchanged();
  }
  if (Wanted("long line")) {
    // One line of 10 MB: a statement with a long quoted text.
    const QString line = QStringLiteral("MESSAGE \"") +
                         QString(10 * 1024 * 1024, QLatin1Char('a')) + QLatin1Char('"');
    WriteBytes(fixture.ScriptFile(QStringLiteral("long.ftp")), line.toLatin1());
    MainWindow& w = fixture.Open();
    w.resize(800, 600);
    w.show();
    QCoreApplication::processEvents();
    QElapsedTimer t;
    t.start();
    fixture.Select(QStringLiteral("long.ftp"));
    w.repaint();
    std::printf("long line: loaded in %.0f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
    ScriptTextEdit& editor = fixture.Editor();
    editor.moveCursor(QTextCursor::End);
    editor.setFocus();
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setFont(editor.font());
    plain.resize(editor.size());
    plain.setPlainText(line);
    plain.show();
    plain.moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    const int strokes = 5;
    std::vector<double> ratios, ourTimes, bareTimes;
    for (int round = 0; round < rounds; ++round) {
      const bool oursFirst = round % 2 == 0;
      double ours = 0;
      double bare = 0;
      if (oursFirst) ours = Keystrokes(editor, strokes);
      bare = Keystrokes(plain, strokes);
      if (!oursFirst) ours = Keystrokes(editor, strokes);
      ratios.push_back(ours / bare);
      ourTimes.push_back(ours);
      bareTimes.push_back(bare);
    }
    ok = Report("long line", ratios, Median(ourTimes), Median(bareTimes), 2.0) && ok;
    w.MarkUnchanged();
  }
  return ok ? 0 : 1;
}
