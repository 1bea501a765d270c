#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for the description of a new Send-To entry. The characters that a file name cannot hold
// ("*", "/", ":", "?", "\") are dropped as they are typed; pasted text is taken as it is.
class TCreateASendTo : public QDialog {
  Q_OBJECT

 public:
  explicit TCreateASendTo(QWidget* parent = nullptr);

  // The description as typed, not trimmed.
  QString Description() const;

  QPlainTextEdit* Memo1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
