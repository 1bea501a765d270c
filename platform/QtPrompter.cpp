#include "platform/QtPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

MessageAnswer QtPrompter::Message(const QString& text, MessageIcon icon, MessageButtons buttons) {
  QMessageBox box(m_parent);
  box.setWindowTitle(m_title.isEmpty() ? QApplication::applicationName() : m_title);
  // Messages name files, script lines and what servers said: text, never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  switch (icon) {
    case MessageIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::Confirmation:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  QAbstractButton* all = nullptr;
  switch (buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::YesNo: {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      // Escape and the close button cancel, without a button of their own.
      QAbstractButton* cancel = box.button(QMessageBox::Cancel);
      cancel->hide();
      box.setEscapeButton(cancel);
      break;
    }
    case MessageButtons::YesCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case MessageButtons::YesNoCancelAll:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      all = box.addButton(QMessageBox::tr("All"), QMessageBox::YesRole);
      break;
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  if (clicked != nullptr && clicked == all) return MessageAnswer::All;
  switch (box.standardButton(clicked)) {
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    case QMessageBox::Ok:
      return MessageAnswer::Ok;
    case QMessageBox::Cancel:
      return MessageAnswer::Cancel;
    default:
      return buttons == MessageButtons::Ok      ? MessageAnswer::Ok
             : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                                : MessageAnswer::Cancel;
  }
}

std::optional<QString> QtPrompter::SaveFileName(const SaveDialogRequest& request) {
  QFileDialog dialog(m_parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(request.filter);
  dialog.setDefaultSuffix(request.defaultSuffix);
  dialog.setDirectory(request.folder);
  if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::OpenFileName(const QString& folder) {
  const QString chosen = QFileDialog::getOpenFileName(m_parent, QString(), folder);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QString> QtPrompter::FolderName(const QString& folder) {
  const QString chosen = QFileDialog::getExistingDirectory(m_parent, QString(), folder);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<QString> QtPrompter::OpenImageName(const QString& title) {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  }
  const QString chosen = QFileDialog::getOpenFileName(
      m_parent, title, QString(),
      QStringLiteral("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

std::optional<int> QtPrompter::Number(const NumberRequest& request) {
  bool ok = false;
  const int value = QInputDialog::getInt(m_parent, request.title, request.label, request.value,
                                         request.minimum, request.maximum, 1, &ok);
  if (!ok) return std::nullopt;
  return value;
}

bool QtPrompter::ChoosePrinter(QPrinter& printer) {
  QPrintDialog dialog(&printer, m_parent);
  // The whole script is printed: the dialog offers no page range, selection or current page.
  dialog.setOptions(dialog.options() &
                    ~(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection |
                      QAbstractPrintDialog::PrintCurrentPage));
  return dialog.exec() == QDialog::Accepted;
}
