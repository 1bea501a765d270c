#pragma once

#include <QWidget>

class AviPlayer;
class Prompter;

// The start-up window: shown, on top of everything, while the main window is being built; the
// main window's first show hides and destroys it.
class SplashScreen : public QWidget {
  Q_OBJECT

 public:
  // Opens "Vxbusy.avi" of `programFolder` and plays it in a loop; a file that cannot be opened is
  // reported ("Cannot open AVI") and the window goes on without it.
  SplashScreen(Prompter& prompter, const QString& programFolder, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AviPlayer* m_animation = nullptr;
};
