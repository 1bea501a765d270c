#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>

class AviPlayer;
class LinkLabel;
class Platform;
class Prompter;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The about box's animation cycle, in milliseconds. `frameMs` 0 plays at the film's own speed.
struct AboutTimings {
  int firstDelayMs = 200;
  int waitMs = 1000;
  int periodMs = 20000;
  int frameMs = 0;
};

// The about box: product, version, maker, two links, the maker's address block, and a lightning
// animation that covers the address for a moment every 20 seconds while the box is shown.
class TFTPabout : public QDialog {
  Q_OBJECT

 public:
  TFTPabout(Prompter& prompter, Platform& platform, AboutTimings timings = {},
            QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;     // "FTP"
  QWidget* Label2 = nullptr;    // the product's name in gradient letters
  QLabel* Label3 = nullptr;     // the version
  QLabel* Label4 = nullptr;     // the maker
  LinkLabel* Label5 = nullptr;  // e-mail
  LinkLabel* Label6 = nullptr;  // web site
  QPlainTextEdit* Memo1 = nullptr;
  QFrame* Panel1 = nullptr;  // holds the animation
  AviPlayer* Animate1 = nullptr;
  QPushButton* OKButton = nullptr;
  QTimer Timer1;

 signals:
  // The panel was hidden again after one play; the next cycle is scheduled.
  void AnimationCycleEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Timer1Timer();
  void PlayAnimation();
  void AnimationFinished();
  void After(int milliseconds, std::function<void()> step);

  Prompter& m_prompter;
  Platform& m_platform;
  AboutTimings m_timings;
  QTimer m_wait;
  std::function<void()> m_afterWait;
};
