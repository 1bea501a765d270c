/*
 * Keeps a list of line texts that is filled on demand and then patched from the document's change
 * signal. Lines() reads every block when the list is not valid; from then on Changed() replaces
 * just the affected range, or drops the list so that the next Lines() fills it again.
 */
#include "editor/LineMirror.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

LineMirror::LineMirror(QTextDocument& document, QObject* parent)
    : QObject(parent), m_document(document) {
  connect(&document, &QTextDocument::contentsChange, this, &LineMirror::Changed);
}

// The reference shows later edits too, so a caller passing the lines to another thread needs its
// own copy.
const QStringList& LineMirror::Lines() {
  if (!m_valid) {
    m_lines.clear();
    m_lines.reserve(m_document.blockCount());
    for (QTextBlock b = m_document.begin(); b.isValid(); b = b.next()) m_lines << b.text();
    m_valid = true;
  }
  return m_lines;
}

void LineMirror::Changed(int position, int /*removed*/, int added) {
  if (!m_valid) return;
  const int lastPosition = m_document.characterCount() - 1;
  const QTextBlock first = m_document.findBlock(std::clamp(position, 0, lastPosition));
  const QTextBlock last = m_document.findBlock(std::clamp(position + added, 0, lastPosition));
  const int at = first.blockNumber();
  const int newCount = last.blockNumber() - at + 1;
  // The old count follows from the growth of the document: Enter inside a line of 10 gives 11
  // blocks and newCount 2, so oldCount is 2 - (11 - 10) = 1.
  const int oldCount = newCount - (m_document.blockCount() - static_cast<int>(m_lines.size()));
  if (newCount > kMostLinesFollowed || oldCount > kMostLinesFollowed || oldCount < 1 ||
      at + oldCount > m_lines.size()) {
    m_valid = false;
    m_lines = QStringList();
    return;
  }
  // Lengths are checked before any text is copied.
  for (QTextBlock b = first;; b = b.next()) {
    if (b.length() > kLongestLineFollowed) {
      m_valid = false;
      m_lines = QStringList();
      return;
    }
    if (b == last) break;
  }
  // The lines both had and have are set in place: a keystroke moves no other line.
  QTextBlock b = first;
  const int common = std::min(oldCount, newCount);
  for (int i = 0; i < common; ++i, b = b.next()) m_lines[at + i] = b.text();
  if (oldCount > newCount) {
    m_lines.remove(at + common, oldCount - newCount);
  } else if (newCount > oldCount) {
    QStringList inserted;
    for (int i = common; i < newCount; ++i, b = b.next()) inserted << b.text();
    // Making room in one step shifts the lines behind only once.
    m_lines.insert(at + common, inserted.size(), QString());
    std::move(inserted.begin(), inserted.end(), m_lines.begin() + at + common);
  }
}
