// Find Next and Replace All through the editor's own commands on 10,000, 40,000 and 100,000
// lines with a hit on every second line, printing the time per hit. Bounds: Replace All of the
// 50,000 hits of 100,000 lines under 2 s, and 40,000 lines taking about 4 times as long as
// 10,000 (at most 5: linear, not quadratic).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <cstdio>

#include "editor/FindReplace.h"
#include "editor/SearchDialog.h"
#include "tests/support/MainWindowFixture.h"

namespace {

struct Times {
  double findPerHit;  // ns
  double replaceAll;  // s
};

Times Measure(int lines) {
  MainWindowFixture f;
  f.Open();
  f.window->show();
  QStringList text;
  for (int i = 0; i < lines; ++i) {
    text << (i % 2 == 0 ? QStringLiteral("GET \"/out/report-%1.csv\" \"in\"").arg(i)
                        : QStringLiteral("; checked %1").arg(i));
  }
  f.Editor().SetLines(text);
  const int hits = lines / 2;
  auto caretToStart = [&f] {
    QTextCursor c = f.Editor().textCursor();
    c.setPosition(0);
    f.Editor().setTextCursor(c);
  };
  // Find Next over every hit.
  caretToStart();
  f.Action(TriggerName::kFindItem).trigger();
  auto& find = f.Find<SearchDialog>("FindDialog");
  find.findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("report-"));
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < hits; ++i) f.window->Search().FindNext();
  const double findPerHit = static_cast<double>(t.nsecsElapsed()) / hits;
  find.close();
  // Replace All, answering All once.
  caretToStart();
  f.prompter.answers = {MessageAnswer::All};
  f.Action(TriggerName::kReplaceItem).trigger();
  auto& replace = f.Find<SearchDialog>("ReplaceDialog");
  replace.findChild<QLineEdit*>(QStringLiteral("FindText"))->setText(QStringLiteral("report-"));
  replace.findChild<QLineEdit*>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("sales-"));
  t.restart();
  replace.findChild<QPushButton*>(QStringLiteral("ReplaceAllButton"))->click();
  const double replaceAll = static_cast<double>(t.nsecsElapsed()) / 1e9;
  if (!f.Editor().toPlainText().contains(QStringLiteral("sales-%1").arg(lines - 2))) {
    std::printf("Replace All did not reach the last line\n");
    std::exit(2);
  }
  f.Close();
  return {findPerHit, replaceAll};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::printf("Find Next and Replace All, a hit on every second line\n");
  double replace10 = 0;
  double replace40 = 0;
  double replace100 = 0;
  for (const int lines : {10'000, 40'000, 100'000}) {
    const Times times = Measure(lines);
    std::printf("%7d lines: Find Next %7.1f us a hit, Replace All %6.3f s (%5.1f us a hit)\n",
                lines, times.findPerHit / 1e3, times.replaceAll,
                times.replaceAll * 1e6 / (lines / 2));
    (lines == 10'000 ? replace10 : lines == 40'000 ? replace40 : replace100) = times.replaceAll;
  }
  const double growth = replace40 / replace10;
  const bool met = replace100 < 2.0 && growth <= 5.0;
  std::printf(
      "Replace All: 100,000 lines %.2f s (bound 2), 40,000 / 10,000 lines %.2f (about 4, "
      "bound 5) %s\n",
      replace100, growth, met ? "met" : "NOT MET");
  return met ? 0 : 1;
}
