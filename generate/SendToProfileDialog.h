#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the remote folder into which a new Send-To script sends its files.
class SendToProfileDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SendToProfileDialog(QWidget* parent = nullptr);

  // The folder as typed, not trimmed; may be empty.
  QString RemoteFolder() const;

 private:
  QLabel* m_folderLabel = nullptr;
  QLineEdit* m_folderEdit = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};
