#include "platform/PppPeers.h"

#include <QDir>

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
