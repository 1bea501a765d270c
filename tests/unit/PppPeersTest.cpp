#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Platform.h"
#include "platform/PppPeers.h"

TEST(PppPeers, NamesThePeerFilesSorted) {
  QTemporaryDir dir;
  for (const char* name :
       {"office", "Home Line", "provider~", "old.bak", ".hidden", "x.dpkg-old"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QDir(dir.path()).mkdir(QStringLiteral("chatscripts"));
  EXPECT_EQ(PppPeerNames(dir.path()),
            (QStringList{QStringLiteral("Home Line"), QStringLiteral("office")}));
  EXPECT_TRUE(PppPeerNames(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(PppPeers, ALoginIsTheUserOptionAndItsSecret) {
  QTemporaryDir ppp;
  const QString peers = ppp.filePath(QStringLiteral("peers"));
  ASSERT_TRUE(QDir().mkpath(peers));
  auto write = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write(peers + QStringLiteral("/office"),
        "# dialled at work\nnoauth\nuser \"jo smith\" # the login\n");
  write(peers + QStringLiteral("/bare"), "noauth\n");
  write(ppp.filePath(QStringLiteral("pap-secrets")),
        "# client server secret\nother * nope\n\"jo smith\" * \"pa ss\" *\n");
  write(ppp.filePath(QStringLiteral("secret-file")), "user root\n");

  const DialEntryLogin office = PppPeerLogin(peers, QStringLiteral("office"));
  EXPECT_EQ(office.status, DialEntryLogin::Status::Found);
  EXPECT_EQ(office.user, QStringLiteral("jo smith"));
  EXPECT_EQ(office.password, QStringLiteral("pa ss"));
  const DialEntryLogin bare = PppPeerLogin(peers, QStringLiteral("bare"));
  EXPECT_EQ(bare.status, DialEntryLogin::Status::Found);
  EXPECT_TRUE(bare.user.isEmpty() && bare.password.isEmpty());
  // A name typed into the entry box never reaches outside the peers folder.
  for (const char* name : {"../secret-file", ".hidden", "/etc/passwd", ""}) {
    EXPECT_EQ(PppPeerLogin(peers, QString::fromLatin1(name)).status, DialEntryLogin::Status::Error)
        << name;
  }
  EXPECT_EQ(PppPeerLogin(peers, QStringLiteral("missing")).status, DialEntryLogin::Status::Missing);
  EXPECT_EQ(PppPeerLogin(ppp.filePath(QStringLiteral("none")), QStringLiteral("office")).status,
            DialEntryLogin::Status::NoService);
}
