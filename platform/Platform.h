#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// What the program needs of the operating system. The Linux implementation talks to the machine;
// tests hand the window a fake.
class Platform {
 public:
  virtual ~Platform() = default;
  // The folder of the program's own executable, ending in "/".
  virtual QString ProgramFolder() const = 0;
  // The folder of the settings files that are named without a folder.
  virtual QString SettingsFolder() const = 0;
  // Names of the machine's dial-up entries, in the order the system gives them.
  virtual QStringList DialEntryNames() const = 0;
  // Starts a program with an argument list (never through a shell) without waiting for it.
  virtual bool StartDetached(const QString& program, const QStringList& arguments) = 0;
  // Opens a file or link in the desktop's handler for it.
  virtual bool OpenDocument(const QUrl& url) = 0;
};
