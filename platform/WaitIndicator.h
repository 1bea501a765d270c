#pragma once

// The non-modal "please wait" window that long file operations show: shown, ticked between the
// steps of the work (each tick lets pending window events run), and hidden at the end.
class WaitIndicator {
 public:
  virtual ~WaitIndicator() = default;
  virtual void ShowWaiting() = 0;
  virtual void AdvanceWaitProgress() = 0;
  virtual void HideWaiting() = 0;
};
