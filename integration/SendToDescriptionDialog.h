#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Asks for the description of a new Send-To entry. The characters that a file name cannot hold
// ("*", "/", ":", "?", "\") and control characters are dropped, typed or pasted.
class SendToDescriptionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SendToDescriptionDialog(QWidget* parent = nullptr);

  // The description as typed, not trimmed.
  QString Description() const;

 private:
  QPlainTextEdit* m_explanation = nullptr;
  QLabel* m_descriptionLabel = nullptr;
  QLineEdit* m_descriptionEdit = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};
