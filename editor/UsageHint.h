#pragma once

#include <QLabel>

class ScriptTextEdit;

// A statement's usage, shown under the caret while its line is edited. A tooltip would not do:
// Qt hides one at the release of the key that showed it. The hint goes when the caret leaves
// the line, the editor loses the focus, Escape is pressed or the text scrolls.
class UsageHint : public QLabel {
  Q_OBJECT

 public:
  explicit UsageHint(ScriptTextEdit& editor);

  void ShowAtCaret(const QString& usage);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FollowCaret();

  ScriptTextEdit& m_editor;
  int m_line = -1;
};
