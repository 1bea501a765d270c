#include "editor/PrintProgressWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PrintProgressWindow::PrintProgressWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PrintProgress"));
  setWindowTitle(QStringLiteral("Print Progress"));
  setModal(false);
  m_status = new QLabel;
  m_status->setObjectName(QStringLiteral("Status"));
  m_status->setTextFormat(Qt::PlainText);
  m_page = new QLabel(QStringLiteral("Page Number:"));
  m_page->setObjectName(QStringLiteral("PageNumber"));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("CancelButton"));
  connect(cancel, &QPushButton::clicked, this, &PrintProgressWindow::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  layout->addWidget(m_page);
  layout->addWidget(cancel, 0, Qt::AlignRight);
  setMinimumWidth(240);
}

bool PrintProgressWindow::Report(const QString& status, int page) {
  m_status->setText(status);
  m_page->setText(page > 0 ? QStringLiteral("Page Number: %1").arg(page)
                           : QStringLiteral("Page Number:"));
  repaint();
  QCoreApplication::processEvents();
  return !m_cancelled;
}

void PrintProgressWindow::reject() {
  m_cancelled = true;
  m_status->setText(QStringLiteral("Cancelling"));
}

void PrintProgressWindow::closeEvent(QCloseEvent* event) {
  m_cancelled = true;
  event->ignore();  // the print ends it once it has stopped
}
