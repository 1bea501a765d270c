#include "platform/PppPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/Platform.h"
#include "platform/QuotedWords.h"

QStringList PppPeerNames(const QString& peersFolder) {
  QDir dir(peersFolder);
  QStringList names;
  for (const QString& name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
    if (name.endsWith(QLatin1Char('~')) || name.endsWith(QLatin1String(".bak")) ||
        name.contains(QLatin1String(".dpkg-"))) {
      continue;
    }
    names << name;
  }
  return names;
}

namespace {

constexpr qint64 kLargestConfigFile = 1 << 20;

std::optional<QStringList> ConfigLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestConfigFile) return std::nullopt;
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

}  // namespace

DialEntryLogin PppPeerLogin(const QString& peersFolder, const QString& name) {
  if (!QDir(peersFolder).exists()) return {};
  DialEntryLogin login{DialEntryLogin::Status::Error, {}, {}};
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.'))) {
    return login;
  }
  const QString file = QDir(peersFolder).filePath(name);
  if (!QFileInfo::exists(file)) return {DialEntryLogin::Status::Missing, {}, {}};
  const std::optional<QStringList> peer = ConfigLines(file);
  if (!peer) return login;
  login.status = DialEntryLogin::Status::Found;
  for (const QString& line : *peer) {
    const QStringList words = QuotedWords(line, true);
    if (words.size() >= 2 && words[0] == QLatin1String("user")) login.user = words[1];
  }
  if (login.user.isEmpty()) return login;
  const QDir ppp = QFileInfo(peersFolder).dir();
  for (const char* secrets : {"pap-secrets", "chap-secrets"}) {
    const std::optional<QStringList> lines = ConfigLines(ppp.filePath(QLatin1String(secrets)));
    if (!lines) continue;
    for (const QString& line : *lines) {
      const QStringList words = QuotedWords(line, true);
      if (words.size() >= 3 && words[0] == login.user) {
        login.password = words[2];
        return login;
      }
    }
  }
  return login;
}
