#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/Prompter.h"

class QtPrompter : public Prompter {
 public:
  // Dialogs are centred on `parent` when it is set.
  void SetParent(QWidget* parent) { m_parent = parent; }
  // The caption of the message boxes.
  void SetTitle(const QString& title) { m_title = title; }
  MessageAnswer Message(const QString& text, MessageIcon icon, MessageButtons buttons) override;
  std::optional<QString> SaveFileName(const SaveDialogRequest& request) override;
  std::optional<QString> OpenFileName(const QString& folder) override;
  std::optional<QString> FolderName(const QString& folder) override;
  std::optional<QString> OpenImageName(const QString& title) override;
  std::optional<int> Number(const NumberRequest& request) override;
  bool ChoosePrinter(QPrinter& printer) override;

 private:
  QPointer<QWidget> m_parent;
  QString m_title;
};
