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
class AboutBox : public QDialog {
  Q_OBJECT

 public:
  AboutBox(Prompter& prompter, Platform& platform, AboutTimings timings = {},
           QWidget* parent = nullptr);

 signals:
  // The panel was hidden again after one play; the next cycle is scheduled.
  void AnimationCycleEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowAnimationPanel();
  void PlayAnimation();
  void AnimationFinished();
  void After(int milliseconds, std::function<void()> step);

  Prompter& m_prompter;
  Platform& m_platform;
  AboutTimings m_timings;
  QLabel* m_ftpLabel = nullptr;
  QWidget* m_productName = nullptr;  // in gradient letters
  QLabel* m_versionLabel = nullptr;
  QLabel* m_makerLabel = nullptr;
  LinkLabel* m_mailLink = nullptr;
  LinkLabel* m_webLink = nullptr;
  QPlainTextEdit* m_addressBlock = nullptr;
  QFrame* m_animationPanel = nullptr;  // covers the address block while the lightning plays
  AviPlayer* m_lightning = nullptr;
  QPushButton* m_okButton = nullptr;
  // Starts each cycle: the first after the box is shown, then one every period.
  QTimer* m_cycleTimer = nullptr;
  QTimer m_wait;
  std::function<void()> m_afterWait;
};
