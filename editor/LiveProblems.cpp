#include "editor/LiveProblems.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QTextBlock>
#include <QTextEdit>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

#include "editor/ScriptTextEdit.h"

namespace {

// Lines above and below the screen that are underlined too, so that scrolling by a page shows
// them at once.
constexpr int kUnderlineMargin = 100;

// The analysis runs at this niceness, so that a busy machine gives the window's thread the time
// it needs for typing first.
constexpr int kAnalysisNiceness = 10;

// Lowers the priority of the calling thread alone: on Linux a thread has a niceness of its own.
void YieldToOthers() {
  const auto thread = static_cast<id_t>(::gettid());
  if (::getpriority(PRIO_PROCESS, thread) < kAnalysisNiceness) {
    ::setpriority(PRIO_PROCESS, thread, kAnalysisNiceness);  // on failure it runs as it is
  }
}

QTextCharFormat UnderlineFormat(bool error) {
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  format.setUnderlineColor(error ? QColor(220, 0, 0) : QColor(230, 140, 0));
  return format;
}

}  // namespace

LiveProblems::LiveProblems(ScriptTextEdit& editor, std::vector<std::string> dialEntries,
                           QObject* parent)
    : QObject(parent),
      m_editor(editor),
      m_dialEntries(std::move(dialEntries)),
      m_lines(*editor.document()) {
  m_pause.setSingleShot(true);
  m_pause.setInterval(kPauseMs);
  connect(&m_pause, &QTimer::timeout, this, &LiveProblems::Start);
  m_pool.setMaxThreadCount(1);
  m_soon.setSingleShot(true);
  m_soon.setInterval(0);
  connect(&m_soon, &QTimer::timeout, this, &LiveProblems::Start);
  connect(&m_watcher, &QFutureWatcher<void>::finished, this, &LiveProblems::Finished);
  connect(&m_editor, &QPlainTextEdit::textChanged, this, &LiveProblems::TextChanged);
  connect(&m_editor, &ScriptTextEdit::replacingText, this, &LiveProblems::Replacing);
  connect(&m_editor, &ScriptTextEdit::textReplaced, this, [this] {
    m_replacing = false;
    if (m_busy) return;  // its end shows the new text's problems, or starts their analysis
    if (m_finishedUnshown) {
      Show();
      return;
    }
    // Not started yet (an analysis of the text before was still running): once the new text is
    // on screen, so that it never slows the showing; a window not shown starts it after the pause.
    m_soon.start(kPauseMs);
    m_waitingForPaint = true;
  });
  m_editor.viewport()->installEventFilter(this);
  connect(&m_editor, &QPlainTextEdit::updateRequest, this, [this] { Underline(false); });
  TextChanged();
}

LiveProblems::~LiveProblems() { m_watcher.waitForFinished(); }

void LiveProblems::SetFolder(const QString& folder) {
  const std::string bytes = folder.toStdString();
  if (bytes == m_folder) return;
  m_folder = bytes;
  // An analysis to come reads the folder as it starts; one running reads the old one.
  ++m_generation;
  if (!m_soon.isActive()) {
    m_pause.stop();
    m_soon.start(0);
  }
}

const Problem* LiveProblems::ProblemAt(int line, int column) const {
  auto at = std::lower_bound(m_problems.begin(), m_problems.end(), line,
                             [](const Problem& p, int l) { return p.line < l; });
  for (; at != m_problems.end() && at->line == line; ++at) {
    if (column >= at->start && column <= std::max(at->end, at->start + 1)) return &*at;
  }
  return nullptr;
}

void LiveProblems::TextChanged() {
  if (m_replacing) return;  // the new text is being analysed already
  // A new text not yet taken is no longer the editor's: its lines are read when the pause ends.
  m_replacedBy = QString();
  ++m_generation;
  m_pause.start();  // a restart: all the keystroke costs
}

void LiveProblems::Replacing(const QString& text) {
  m_replacedBy = text.isNull() ? QString(QLatin1String("")) : text;
  m_replacing = true;
  m_finishedUnshown = false;
  m_waitingForPaint = false;
  ++m_generation;
  m_pause.stop();
  m_soon.stop();
  // The new text is read on another thread while the editor lays it out; one still running on
  // the text before starts it when it ends.
  Start();
}

bool LiveProblems::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint && m_waitingForPaint && m_soon.isActive()) {
    m_waitingForPaint = false;
    // The painting of the screen is short; the analysis runs beside it.
    m_soon.stop();
    Start();
  }
  return QObject::eventFilter(watched, event);
}

void LiveProblems::Start() {
  if (m_busy) return;  // Finished starts the next one
  // A new text taken already and not all in: its lines are read once it is (textReplaced).
  if (m_replacing && m_replacedBy.isNull()) return;
  m_busy = true;
  m_running = m_generation;
  // A whole new text is read on the other thread; else the lines are copied here, once, so that
  // the keys typed meanwhile change the window's copy alone.
  QStringList lines;
  if (m_replacedBy.isNull()) {
    lines = m_lines.Lines();
    lines.detach();
  }
  if (!m_found) m_found = std::make_shared<std::vector<Problem>>();
  m_watcher.setFuture(QtConcurrent::run(
      &m_pool, [lines = std::move(lines), text = std::exchange(m_replacedBy, QString()),
                folder = m_folder, dialEntries = m_dialEntries, found = m_found]() {
        YieldToOthers();
        // Put over the problems an analysis before left there, which are freed here, off the
        // window's thread.
        *found = text.isNull() ? AnalyseScriptLines(lines, folder, dialEntries)
                               : AnalyseScriptText(text, folder, dialEntries);
      }));
}

void LiveProblems::Finished() {
  m_busy = false;
  if (m_running != m_generation) {
    // The text changed while it was analysed: the pause that followed that change may be over.
    if (!m_pause.isActive() && !m_soon.isActive()) Start();
    return;
  }
  // Swapped in, not copied: tens of thousands of problems would be copied and freed on the
  // window's thread. The ones before go with the next analysis.
  std::swap(m_problems, *m_found);
  if (m_replacing) {
    // The text it found them in is still going in: shown once it is all there.
    m_finishedUnshown = true;
    return;
  }
  Show();
}

void LiveProblems::Show() {
  m_finishedUnshown = false;
  Underline(true);
  emit problemsChanged();
}

void LiveProblems::Underline(bool force) {
  const int first = std::max(0, m_editor.FirstVisibleLine() - kUnderlineMargin);
  const int last = m_editor.FirstVisibleLine() + m_editor.VisibleLineCount() + kUnderlineMargin;
  if (!force && first >= m_underlinedFrom && last <= m_underlinedTo) return;
  m_underlinedFrom = first;
  m_underlinedTo = last + kUnderlineMargin;  // room to scroll before the next update
  QList<QTextEdit::ExtraSelection> selections;
  auto from = std::lower_bound(m_problems.begin(), m_problems.end(), first,
                               [](const Problem& p, int l) { return p.line < l; });
  QTextDocument* document = m_editor.document();
  for (auto p = from; p != m_problems.end() && p->line <= m_underlinedTo; ++p) {
    const QTextBlock block = document->findBlockByNumber(p->line);
    if (!block.isValid()) break;
    const int length = block.length() - 1;
    int start = std::clamp(p->start, 0, length);
    int end = std::clamp(p->end, start, length);
    if (end == start) {  // nothing to underline there: the whole line
      start = 0;
      end = length;
    }
    QTextEdit::ExtraSelection selection;
    selection.cursor = QTextCursor(block);
    selection.cursor.setPosition(block.position() + start);
    selection.cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    selection.format = UnderlineFormat(p->error);
    selections << selection;
  }
  m_editor.setExtraSelections(selections);
}
