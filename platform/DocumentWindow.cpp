#include "platform/DocumentWindow.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Platform.h"
#include "platform/Prompter.h"

void ShowDocumentWindow(const QString& path, bool html, QWidget* parent) {
  auto* window = new QDialog(parent);
  window->setObjectName(html ? QStringLiteral("HelpWindow") : QStringLiteral("LogWindow"));
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowTitle(QFileInfo(path).fileName());
  auto* layout = new QVBoxLayout(window);
  if (html) {
    auto* browser = new QTextBrowser;
    browser->setObjectName(QStringLiteral("HelpView"));
    browser->setOpenExternalLinks(true);
    browser->setSource(QUrl::fromLocalFile(path));
    layout->addWidget(browser);
  } else {
    auto* text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("LogView"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) text->setPlainText(QString::fromLocal8Bit(file.readAll()));
    text->moveCursor(QTextCursor::End);  // a log grows at its end
    layout->addWidget(text);
  }
  window->resize(760, 520);
  window->show();
}

void OpenOrShow(Platform& platform, Prompter& prompter, const QString& path, bool html,
                QWidget* parent) {
  if (!QFileInfo(path).isFile()) {
    prompter.Message(QStringLiteral("There is no file \"%1\".").arg(path), MessageIcon::Error,
                     MessageButtons::Ok);
    return;
  }
  // The window that asked may be gone by the time the desktop says it cannot.
  platform.OpenDocument(QUrl::fromLocalFile(path), [path, html, parent = QPointer(parent)] {
    if (parent) ShowDocumentWindow(path, html, parent);
  });
}
