#pragma once

#include <QObject>

class LiveProblems;
class ScriptTextEdit;

// The editor's tooltips: resting the mouse on a statement word shows its help line, and on an
// underlined word the problem found there.
class StatementTip : public QObject {
  Q_OBJECT

 public:
  StatementTip(ScriptTextEdit& editor, const LiveProblems& problems);

  // What the tooltip at `position` of the editor's viewport shows; empty for none.
  QString TipAt(QPoint position) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ScriptTextEdit& m_editor;
  const LiveProblems& m_problems;
};
