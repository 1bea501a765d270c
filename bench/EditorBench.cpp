// Editor speed, as ratios measured in one run:
//   load: reading and colouring a 100,000-line script against putting the same text into a
//         QPlainTextEdit without colouring (bound 1.5);
//   keystroke: a typed character with its colouring on a 100,000-line script against the same on
//         a 100-line script (bound 1.2).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench/BenchLines.h"
#include "script/ScriptFile.h"
#include "tests/support/MainWindowFixture.h"

namespace {

double BestOf(int runs, const std::function<void()>& setup, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    setup();
    QElapsedTimer t;
    t.start();
    work();
    best = std::min(best, static_cast<double>(t.nsecsElapsed()));
    QCoreApplication::processEvents();
  }
  return best;
}

bool Report(const char* what, double ours, double baseline, double bound) {
  const double ratio = ours / baseline;
  std::printf("%-10s %10.3f ms against %10.3f ms  ratio %.3f (bound %.2f) %s\n", what, ours / 1e6,
              baseline / 1e6, ratio, bound, ratio <= bound ? "ok" : "OVER");
  return ratio <= bound;
}

// Types one character in the middle line, as a key press does, and returns its cost.
double KeystrokeCost(MainWindow& w, int lineCount) {
  ScriptTextEdit& editor = w.Editor();
  QStringList lines;
  for (const std::string& l : BenchScriptLines(static_cast<size_t>(lineCount))) {
    lines << QString::fromStdString(l);
  }
  editor.SetLines(lines);
  w.ColourAllLines();
  editor.MoveCaretToLine(lineCount / 2);
  const int strokes = 2000;
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < strokes; ++i) editor.insertPlainText(QStringLiteral("x"));
    best = std::min(best, static_cast<double>(t.nsecsElapsed()) / strokes);
    QCoreApplication::processEvents();
  }
  return best;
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
  {
    std::unique_ptr<QPlainTextEdit> plain;
    const double baseline = BestOf(
        5,
        [&] {
          plain = std::make_unique<QPlainTextEdit>();
          plain->setLineWrapMode(QPlainTextEdit::NoWrap);
          plain->resize(700, 500);
          plain->show();
          QCoreApplication::processEvents();
        },
        [&] { plain->setPlainText(joined); });
    plain.reset();

    const double ours = BestOf(
        5,
        [&] {
          MainWindow& w = fixture.Open();
          w.resize(800, 600);
          w.show();
          QCoreApplication::processEvents();
          fixture.List().clearSelection();
        },
        [&] { fixture.List().setCurrentRow(0); });
    if (fixture.Editor().LineCount() != 100000) {
      std::printf("load did not happen\n");
      return 2;
    }
    fixture.Close();
    ok = Report("load", ours, baseline, 1.5) && ok;
  }
  {
    MainWindow& w = fixture.Open();
    w.resize(800, 600);
    w.show();
    QCoreApplication::processEvents();
    const double small = KeystrokeCost(w, 100);
    const double large = KeystrokeCost(w, 100000);
    ok = Report("keystroke", large, small, 1.2) && ok;
  }
  return ok ? 0 : 1;
}
