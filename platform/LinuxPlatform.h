#pragma once

#include "platform/Platform.h"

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
  // In the freedesktop way, below $XDG_DATA_HOME and $XDG_CONFIG_HOME.
  void RegisterFileType(const FileTypeRegistration& type) override;
  DialEntryLogin LookUpDialEntry(const QString& name) const override;
  // Through QtKeychain (the desktop's Secret Service), under the service "Vornex Textorin".
  std::optional<QString> ReadSecret(const QString& key) override;
  bool WriteSecret(const QString& key, const QString& secret) override;

 private:
  QString m_peersFolder;
};
