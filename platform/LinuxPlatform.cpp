#include "platform/LinuxPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include "platform/PppPeers.h"

LinuxPlatform::LinuxPlatform(QString peersFolder) : m_peersFolder(std::move(peersFolder)) {}

QString LinuxPlatform::ProgramFolder() const {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString LinuxPlatform::SettingsFolder() const {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QStringList LinuxPlatform::DialEntryNames() const { return PppPeerNames(m_peersFolder); }

bool LinuxPlatform::StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

bool LinuxPlatform::OpenDocument(const QUrl& url) { return QDesktopServices::openUrl(url); }
