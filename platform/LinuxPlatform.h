#pragma once

#include <memory>

#include "platform/Platform.h"

namespace QKeychain {
class Job;
}

// Dial-up entries are the pppd peers: the files of the peers folder.
class LinuxPlatform : public Platform {
 public:
  explicit LinuxPlatform(QString peersFolder = QStringLiteral("/etc/ppp/peers"));
  QString ProgramFolder() const override;
  QString SettingsFolder() const override;
  QStringList DialEntryNames() const override;
  bool StartDetached(const QString& program, const QStringList& arguments) override;
  void OpenDocument(const QUrl& url, std::function<void()> otherwise = {}) override;
  QString ProgramFile() const override;
  QString DataHome() const override;
  QString ConfigHome() const override;
  // In the freedesktop way, below $XDG_DATA_HOME and $XDG_CONFIG_HOME.
  void RegisterFileType(const FileTypeRegistration& type) override;
  void UnregisterFileType(const FileTypeRegistration& type) override;
  DialEntryLogin LookUpDialEntry(const QString& name) const override;
  // Through QtKeychain (the desktop's Secret Service), under the service "Vornex Textorin".
  void ReadSecret(const QString& key, SecretRead done) override;
  void WriteSecret(const QString& key, const QString& secret, SecretWritten done = {}) override;
  // Gives keyring calls still under way a short while to end, so that a password written as the
  // program closes is not lost.
  ~LinuxPlatform() override;

 private:
  void Track(QKeychain::Job* job);

  QString m_peersFolder;
  // Shared with the jobs, which may end after the platform is gone.
  std::shared_ptr<int> m_jobsUnderWay = std::make_shared<int>(0);
};
