#pragma once

#include <QTimer>
#include <QWidget>

class ScriptTextEdit;

// The gutter left of the editor's text, numbering the lines on screen from 1. Hidden, it takes
// no room.
class LineNumberArea : public QWidget {
  Q_OBJECT

 public:
  explicit LineNumberArea(ScriptTextEdit& editor);

  void SetShown(bool shown);
  bool Shown() const { return m_shown; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The width the numbers of `lineCount` lines need.
  int WidthFor(int lineCount) const;
  void Fit();
  void FitTo(int lineCount);

  ScriptTextEdit& m_editor;
  QTimer m_fit;
  bool m_shown = false;
  bool m_replacing = false;  // a new text is going in, its width already given
  int m_width = 0;
  int m_firstShown = -1;  // the first line numbered, and the line count, when last painted
  int m_countShown = -1;
};
