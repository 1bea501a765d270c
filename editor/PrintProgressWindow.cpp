#include "editor/PrintProgressWindow.h"

#include <QCoreApplication>
#include <QLabel>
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
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_status);
  layout->addWidget(m_page);
  setMinimumWidth(240);
}

void PrintProgressWindow::Report(const QString& status, int page) {
  m_status->setText(status);
  m_page->setText(page > 0 ? QStringLiteral("Page Number: %1").arg(page)
                           : QStringLiteral("Page Number:"));
  repaint();
  QCoreApplication::processEvents();
}
