#include "generate/SendToProfileDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SendToProfileDialog::SendToProfileDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CreateSendToFromProfile"));
  setWindowTitle(QStringLiteral("CreateSendToFromProfile"));
  m_folderLabel = new QLabel(QStringLiteral("Remote directory to send files to:"));
  m_folderLabel->setObjectName(QStringLiteral("Label1"));
  m_folderEdit = new QLineEdit;
  m_folderEdit->setObjectName(QStringLiteral("Edit1"));
  m_folderEdit->setMinimumWidth(320);
  m_folderLabel->setBuddy(m_folderEdit);
  m_okButton = new QPushButton(QStringLiteral("OK"));
  m_okButton->setObjectName(QStringLiteral("OKButton"));
  m_okButton->setDefault(true);
  m_cancelButton = new QPushButton(QStringLiteral("Cancel"));
  m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);  // also Escape

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(m_okButton);
  buttons->addWidget(m_cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_folderLabel);
  layout->addWidget(m_folderEdit);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString SendToProfileDialog::RemoteFolder() const { return m_folderEdit->text(); }
