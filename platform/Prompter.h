#pragma once

#include <QString>
#include <optional>

class QPrinter;

enum class MessageIcon { Information, Confirmation, Error };
enum class MessageButtons { Ok, YesNo, YesCancel, YesNoCancel, YesNoCancelAll };
enum class MessageAnswer { Ok, Yes, No, Cancel, All };

struct SaveDialogRequest {
  QString filter;         // "Description (*.ext)"
  QString defaultSuffix;  // without the dot
  QString folder;
  QString fileName;
  QString title;  // the dialog's own caption; empty for the desktop's
};

// A whole number to ask for, with its caption, the question beside its field and its bounds.
struct NumberRequest {
  QString title;
  QString label;
  int value = 0;
  int minimum = 0;
  int maximum = 0;
};

// The user's dialogs: message boxes and file choosers. The Qt implementation shows real dialogs;
// tests hand the window a scripted one.
class Prompter {
 public:
  virtual ~Prompter() = default;
  // Line breaks in `text` are "\n". A Yes/No box closed with Escape or its close button answers
  // Cancel.
  virtual MessageAnswer Message(const QString& text, MessageIcon icon, MessageButtons buttons) = 0;
  // The chosen full path, or nothing when cancelled. The dialog asks before overwriting the
  // chosen name.
  virtual std::optional<QString> SaveFileName(const SaveDialogRequest& request) = 0;
  // A file or a folder to use, chosen from `folder`; nothing when cancelled.
  virtual std::optional<QString> OpenFileName(const QString& folder) = 0;
  virtual std::optional<QString> FolderName(const QString& folder) = 0;
  // A picture file of a format the program can read; nothing when cancelled.
  virtual std::optional<QString> OpenImageName(const QString& title) = 0;
  // A number within the request's bounds; nothing when cancelled.
  virtual std::optional<int> Number(const NumberRequest& request) = 0;
  // The print dialog: sets up `printer` as the user chooses; false when cancelled.
  virtual bool ChoosePrinter(QPrinter& printer) = 0;
};
