#pragma once

#include <QDialog>

#include "platform/WaitIndicator.h"

class QLabel;

// The small "Please wait..." window of long file operations: non-modal, always on top, centred
// on the screen, with a ticker of dashes along the bottom.
class TPleaseWait : public QDialog, public WaitIndicator {
  Q_OBJECT

 public:
  explicit TPleaseWait(QWidget* parent = nullptr);

  // One step of the ticker: one more dash, back to one dash when 37 are reached. Repaints the
  // ticker and lets pending window events run.
  void AdvanceWaitProgress() override;
  void ShowWaiting() override;
  void HideWaiting() override;

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* RxLabel1 = nullptr;
};
