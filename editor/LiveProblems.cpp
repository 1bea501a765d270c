#include "editor/LiveProblems.h"

#include <QTextBlock>
#include <QTextEdit>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "editor/ScriptTextEdit.h"

namespace {

// Lines above and below the screen that are underlined too, so that scrolling by a page shows
// them at once.
constexpr int kUnderlineMargin = 200;

QTextCharFormat UnderlineFormat(bool error) {
  QTextCharFormat format;
  format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  format.setUnderlineColor(error ? QColor(220, 0, 0) : QColor(230, 140, 0));
  return format;
}

}  // namespace

LiveProblems::LiveProblems(ScriptTextEdit& editor, std::vector<std::string> dialEntries,
                           QObject* parent)
    : QObject(parent), m_editor(editor), m_dialEntries(std::move(dialEntries)) {
  m_pause.setSingleShot(true);
  m_pause.setInterval(kPauseMs);
  connect(&m_pause, &QTimer::timeout, this, &LiveProblems::Start);
  connect(&m_watcher, &QFutureWatcher<std::vector<Problem>>::finished, this,
          &LiveProblems::Finished);
  connect(&m_editor, &QPlainTextEdit::textChanged, this, &LiveProblems::TextChanged);
  connect(&m_editor, &QPlainTextEdit::updateRequest, this, [this] { Underline(false); });
  TextChanged();
}

LiveProblems::~LiveProblems() { m_watcher.waitForFinished(); }

void LiveProblems::SetFolder(const QString& folder) {
  const std::string bytes = folder.toStdString();
  if (bytes == m_folder) return;
  m_folder = bytes;
  TextChanged();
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
  ++m_generation;
  m_pause.start();  // a restart: all the keystroke costs
}

void LiveProblems::Start() {
  if (m_busy) return;  // Finished starts the next one
  m_busy = true;
  m_running = m_generation;
  m_watcher.setFuture(
      QtConcurrent::run(AnalyseScriptLines, m_editor.Lines(), m_folder, m_dialEntries));
}

void LiveProblems::Finished() {
  m_busy = false;
  if (m_running != m_generation) {
    // The text changed while it was analysed: the pause that followed that change may be over.
    if (!m_pause.isActive()) Start();
    return;
  }
  m_problems = m_watcher.result();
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
