#pragma once

#include <QObject>
#include <QStringList>

class QTextDocument;

// A copy of a document's lines kept in step with its edits: a keystroke updates the one line it
// changed, so that another thread can be handed all lines at once without the document being
// read line by line. A change of very many lines (a whole new text) gives the copy up; it is
// read afresh when next asked for.
class LineMirror : public QObject {
  Q_OBJECT

 public:
  // Changes of more lines than this, or of a line longer than kLongestLineFollowed, give the
  // copy up: copying such a line at every keystroke would cost more than reading it once.
  static constexpr int kMostLinesFollowed = 1000;
  static constexpr int kLongestLineFollowed = 65536;

  explicit LineMirror(QTextDocument& document, QObject* parent = nullptr);

  // The document's lines, one per block.
  const QStringList& Lines();
  // Whether the copy is kept, following the edits (else it is read afresh when asked for).
  bool Following() const { return m_valid; }

 private:
  void Changed(int position, int removed, int added);

  QTextDocument& m_document;
  QStringList m_lines;
  bool m_valid = false;
};
