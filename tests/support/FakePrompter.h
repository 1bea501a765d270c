#pragma once

#include <QList>
#include <QPrinter>
#include <QString>
#include <QStringList>
#include <deque>

#include "platform/Prompter.h"

// Answers dialogs from queues and records every message. An unexpected question is answered No
// (or Cancel) and an unexpected save dialog is cancelled; tests check `messages` for what was
// asked.
class FakePrompter : public Prompter {
 public:
  struct Shown {
    QString text;
    MessageIcon icon;
    MessageButtons buttons;
  };
  QList<Shown> messages;
  std::deque<MessageAnswer> answers;
  std::deque<QString> saveNames;  // a null string cancels the dialog
  QList<SaveDialogRequest> saveRequests;

  MessageAnswer Message(const QString& text, MessageIcon icon, MessageButtons buttons) override {
    messages.append({text, icon, buttons});
    if (!answers.empty()) {
      MessageAnswer a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == MessageButtons::Ok      ? MessageAnswer::Ok
           : buttons == MessageButtons::YesNo ? MessageAnswer::No
                                              : MessageAnswer::Cancel;
  }

  std::deque<QString> openNames;  // for the file and folder choosers; a null string cancels
  std::optional<QString> OpenFileName(const QString&) override { return Next(openNames); }
  std::optional<QString> FolderName(const QString&) override { return Next(openNames); }

  std::deque<QString> imageNames;  // for the picture chooser; a null string cancels
  QStringList imageTitles;
  std::optional<QString> OpenImageName(const QString& title) override {
    imageTitles << title;
    return Next(imageNames);
  }

  // Each number dialog answers the next number of the queue; an empty queue cancels.
  std::deque<int> numbers;
  QList<NumberRequest> numberRequests;
  std::optional<int> Number(const NumberRequest& request) override {
    numberRequests.append(request);
    if (numbers.empty()) return std::nullopt;
    const int n = numbers.front();
    numbers.pop_front();
    return n;
  }

  // Each print dialog prints to the next PDF file of the queue; an empty queue cancels.
  std::deque<QString> printFiles;
  int printDialogs = 0;
  // Margins the printer cannot print in, in millimetres (none, as a PDF file has).
  QMarginsF unprintable;
  bool ChoosePrinter(QPrinter& printer) override {
    ++printDialogs;
    if (printFiles.empty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageMargins(unprintable, QPageLayout::Millimeter);
    printer.setOutputFileName(printFiles.front());
    printFiles.pop_front();
    return true;
  }

  static std::optional<QString> Next(std::deque<QString>& queue) {
    if (queue.empty()) return std::nullopt;
    QString name = queue.front();
    queue.pop_front();
    if (name.isNull()) return std::nullopt;
    return name;
  }

  std::optional<QString> SaveFileName(const SaveDialogRequest& request) override {
    saveRequests.append(request);
    if (saveNames.empty()) return std::nullopt;
    QString name = saveNames.front();
    saveNames.pop_front();
    if (name.isNull()) return std::nullopt;
    return name;
  }
};
