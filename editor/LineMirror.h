#pragma once

#include <QObject>
#include <QStringList>

class QTextDocument;

// A copy of a document's lines kept in step with its edits: a keystroke updates the one line it
// changed, so that another thread can be handed all lines at once without the document being
// read line by line. A change of very many lines (a whole new text) gives the copy up; it is
// read afresh when next asked for, or adopted from lines split elsewhere.
class LineMirror : public QObject {
  Q_OBJECT

 public:
  // Changes of more lines than this give the copy up.
  static constexpr int kMostLinesFollowed = 1000;

  explicit LineMirror(QTextDocument& document, QObject* parent = nullptr);

  // The document's lines, one per block.
  const QStringList& Lines();
  // Whether the copy is kept, following the edits (else it is read afresh when asked for).
  bool Following() const { return m_valid; }
  // Takes `lines` as the document's when there are as many as it has blocks; false, taking
  // nothing, otherwise.
  bool Adopt(QStringList lines);

 private:
  void Changed(int position, int removed, int added);

  QTextDocument& m_document;
  QStringList m_lines;
  bool m_valid = false;
};

// A text's lines as a QTextDocument makes blocks of it: broken at "\n", "\r\n", a lone "\r" and
// the paragraph separator.
QStringList SplitIntoBlocks(const QString& text);
