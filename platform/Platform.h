#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "platform/FileTypes.h"

// A dial-up entry's stored login, as the dial-up service gives it.
struct DialEntryLogin {
  enum class Status {
    Found,      // the entry exists; user and password as stored (either may be empty)
    Error,      // the service could not read the entry
    Missing,    // the service has no entry of that name
    NoService,  // the machine has no dial-up service at all
  };
  Status status = Status::NoService;
  QString user;
  QString password;
};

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
  // Opens a file or link in the desktop's handler for it, without waiting for the handler. When
  // the desktop cannot (no handler, or one that fails at once), `otherwise` runs instead, perhaps
  // later, on the window's thread.
  virtual void OpenDocument(const QUrl& url, std::function<void()> otherwise = {}) = 0;
  // The program's own executable file, with its folder.
  virtual QString ProgramFile() const = 0;
  // The user's data folder ($XDG_DATA_HOME), where the desktop looks for menu entries.
  virtual QString DataHome() const = 0;
  // The user's configuration folder ($XDG_CONFIG_HOME), where systemd keeps user units.
  virtual QString ConfigHome() const = 0;
  // Makes the desktop open files of a type with a command, replacing what it had for the type.
  // Throws PlatformError naming what could not be written.
  virtual void RegisterFileType(const FileTypeRegistration& type) = 0;
  // Removes what RegisterFileType wrote for the type. Throws PlatformError like it.
  virtual void UnregisterFileType(const FileTypeRegistration& type) = 0;
  // The stored user name and password of a dial-up entry.
  virtual DialEntryLogin LookUpDialEntry(const QString& name) const = 0;
  // Protected credential storage. Both calls return at once and never wait on the keyring;
  // `done` runs later on this thread (possibly after the caller is gone, so it must not refer
  // to it unguarded). Reading gives the secret under a key, nothing when none is stored or no
  // keyring answers. Writing gives whether the keyring kept it; when not, the secret is kept
  // nowhere, never in the clear. An empty secret removes the key. Calls are carried out in the
  // order they were made.
  using SecretRead = std::function<void(std::optional<QString> secret)>;
  using SecretWritten = std::function<void(bool kept)>;
  virtual void ReadSecret(const QString& key, SecretRead done) = 0;
  virtual void WriteSecret(const QString& key, const QString& secret, SecretWritten done = {}) = 0;
};
