#pragma once

#include <QString>
#include <QStringList>

// The pppd peers of a peers folder (normally /etc/ppp/peers): one dial-up entry per regular file,
// named after the file, sorted by name. Hidden files and editor backups ("~", ".bak", ".dpkg-*")
// are not peers. A missing or unreadable folder has none.
QStringList PppPeerNames(const QString& peersFolder);
