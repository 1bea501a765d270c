#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "platform/WaitIndicator.h"

class QLabel;

// The small "Please wait..." window of long file operations: non-modal, always on top, centred
// on the screen, with a ticker of dashes along the bottom.
class PleaseWaitWindow : public QDialog, public WaitIndicator {
  Q_OBJECT

 public:
  explicit PleaseWaitWindow(QWidget* parent = nullptr);

  // One step of the ticker: one more dash, back to one dash when 37 are reached. Repaints the
  // ticker and lets pending window events run, at most about 60 times a second.
  void AdvanceWaitProgress() override;
  void ShowWaiting() override;
  void HideWaiting() override;

 private:
  QLabel* m_hourglass = nullptr;
  QLabel* m_caption = nullptr;
  QLabel* m_ticker = nullptr;
  QElapsedTimer m_sinceRefresh;  // since the ticker was last painted
};
