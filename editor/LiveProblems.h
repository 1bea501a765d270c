#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "editor/LineMirror.h"
#include "editor/ScriptProblems.h"

class ScriptTextEdit;

// The faults of the editor's text as it is typed: a pause of kPauseMs after the last change
// starts the whole-script analysis on a copy of the lines, on another thread, so that no key
// ever waits for it; a whole new text (a script opened) is analysed while the editor lays it out
// (its problems shown once it is in), and for another folder at once. A result for a text that
// changed meanwhile is dropped (a newer one follows). The problems of the lines on screen are
// underlined with waves: errors in red, warnings in orange. Underlining takes the editor's extra
// selections, which nothing else uses.
class LiveProblems : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPauseMs = 300;

  // `dialEntries`: the dial-up entry names, as script bytes.
  LiveProblems(ScriptTextEdit& editor, std::vector<std::string> dialEntries,
               QObject* parent = nullptr);
  // Waits for an analysis still running: it reads nothing of the window, but delivers to it.
  ~LiveProblems() override;

  // The folder relative includes are looked for in: the script's; empty for an unnamed script,
  // whose includes are not looked at. A change analyses the text again.
  void SetFolder(const QString& folder);

  // The pause after a keystroke before the analysis starts (kPauseMs unless set).
  void SetPause(int ms) { m_pause.setInterval(ms); }

  // The problems of the last analysis, in line order.
  const std::vector<Problem>& Problems() const { return m_problems; }
  // The problem whose underline covers `column` of `line`; null for none.
  const Problem* ProblemAt(int line, int column) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A new analysis of the current text is in Problems().
  void problemsChanged();

 private:
  void TextChanged();
  // A whole new text is analysed while the editor lays it out.
  void Replacing(const QString& text);
  void Start();
  void Finished();
  // Underlines the problems found, and tells the window.
  void Show();
  // Sets the underlines of the problems on or near the lines on screen, when that range moved.
  void Underline(bool force);

  ScriptTextEdit& m_editor;
  std::vector<std::string> m_dialEntries;
  std::string m_folder;
  QTimer m_pause;
  QTimer m_soon;
  LineMirror m_lines;
  QString m_replacedBy;            // a whole new text not yet analysed; null for none
  bool m_replacing = false;        // the editor is putting a whole new text in place
  bool m_waitingForPaint = false;  // a new text is analysed once it was painted
  bool m_finishedUnshown = false;  // the new text's problems, found before it was all in
  // The analysis's own thread, which yields to the window's (and every other program's) at once.
  QThreadPool m_pool;
  QFutureWatcher<void> m_watcher;
  // Where the analysis in flight puts its problems; once they are taken, it holds those they
  // replaced, which the next analysis frees.
  std::shared_ptr<std::vector<Problem>> m_found;
  quint64 m_generation = 0;  // counts the changes of the text
  quint64 m_running = 0;     // the generation the analysis in flight looks at
  bool m_busy = false;
  std::vector<Problem> m_problems;
  int m_underlinedFrom = -1;  // the lines whose problems are underlined now
  int m_underlinedTo = -1;
};
