#pragma once

#include <QString>
#include <QStringList>

// The pppd peers of a peers folder (normally /etc/ppp/peers): one dial-up entry per regular file,
// named after the file, sorted by name. Hidden files and editor backups ("~", ".bak", ".dpkg-*")
// are not peers. A missing or unreadable folder has none.
QStringList PppPeerNames(const QString& peersFolder);

struct DialEntryLogin;

// The stored login of a peer: the user of its "user" option, and that user's secret from
// pap-secrets or chap-secrets beside the peers folder, when readable. No service when the peers
// folder does not exist; an error when the peer cannot be read, or its name is not a plain file
// name (a name with "/" or a leading "." never leaves the folder).
DialEntryLogin PppPeerLogin(const QString& peersFolder, const QString& name);
