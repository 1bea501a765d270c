#pragma once

#include <QDialog>

class QLabel;

// The small window that a print shows while it runs: its stage and the page being printed.
class PrintProgressWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PrintProgressWindow(QWidget* parent = nullptr);

  // Shows the stage and the page (none before the first), and lets the screen catch up. Returns
  // false once the user cancelled: Cancel, Escape or closing the window.
  bool Report(const QString& status, int page);
  bool Cancelled() const { return m_cancelled; }

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool m_cancelled = false;
  QLabel* m_status = nullptr;
  QLabel* m_page = nullptr;
};
