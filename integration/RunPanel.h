#pragma once

#include <QDockWidget>
#include <QList>

class MainWindow;
class Platform;
class Prompter;
class QTabWidget;
class RunView;

// The runs of the editor, docked under it: a tab for each, named after the script and its start
// time. A run goes on when its tab is closed; the view goes when the run ends.
class RunPanel : public QDockWidget {
  Q_OBJECT

 public:
  RunPanel(MainWindow& window, Platform& platform, Prompter& prompter);

  // Starts the runner on the script in a new tab and shows it; nothing when it cannot start
  // (the tab then says why).
  RunView* Start(const QString& runner, const QString& script);
  // Every run that is still going, its tab closed or not.
  QList<RunView*> Running() const;
  // Asked when the editor closes while runs are going: Yes stops them, No leaves them running
  // (they go on writing their logs), Cancel keeps the editor open. True when it may close.
  bool MayClose();

 private:
  void CloseTab(int index);

  MainWindow& m_window;
  Platform& m_platform;
  Prompter& m_prompter;
  QTabWidget* m_tabs = nullptr;
};
