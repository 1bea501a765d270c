#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
