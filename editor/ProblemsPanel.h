#pragma once

#include <QDockWidget>

class LiveProblems;
class QLabel;
class QListView;
class QMainWindow;
class ScriptTextEdit;

// The Problems panel: a list under the editor naming each problem of the script with its line
// ("Line 3: ..."), where Enter or a double click puts the caret on that line; and the status
// bar's count of them. Both follow the live analysis.
class ProblemsPanel : public QDockWidget {
  Q_OBJECT

 public:
  ProblemsPanel(QMainWindow& window, ScriptTextEdit& editor, LiveProblems& problems);

 private:
  void Show();
  void GoTo(int row);

  ScriptTextEdit& m_editor;
  LiveProblems& m_problems;
  QListView* m_list = nullptr;
  QLabel* m_count = nullptr;
};
