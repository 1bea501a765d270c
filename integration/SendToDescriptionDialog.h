#pragma once

#include <QDialog>
#include <functional>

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
  // What OK asks first: why the description cannot be taken, or empty when it can. A refused
  // description keeps the dialog open, with the reason under the field.
  void SetCheck(std::function<QString(const QString&)> check) { m_check = std::move(check); }
  // The reason shown for the last refusal; empty while there is none.
  QString Problem() const;

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* m_explanation = nullptr;
  QLabel* m_descriptionLabel = nullptr;
  QLineEdit* m_descriptionEdit = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
  QLabel* m_problem = nullptr;
  std::function<QString(const QString&)> m_check;
};
