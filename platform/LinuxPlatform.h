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
  bool OpenDocument(const QUrl& url) override;

 private:
  QString m_peersFolder;
};
