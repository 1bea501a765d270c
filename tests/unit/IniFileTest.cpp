#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "platform/PlatformError.h"

TEST(IniFile, WritesValuesVerbatimAndKeepsOtherSections) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("sub/vxftploc.ini"));
  {
    IniFile ini(path);
    ini.Load();
    ini.SetValue(QStringLiteral("Other"), QStringLiteral("Key"), QStringLiteral("v"));
    ini.SetValue(QStringLiteral("ScriptMainScreen"), QStringLiteral("NormPos"),
                 QStringLiteral("1,2,3,4"));
    ini.Save();
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(),
            QByteArray("[Other]\nKey=v\n\n[ScriptMainScreen]\nNormPos=1,2,3,4\n\n"));
  IniFile again(path);
  again.Load();
  EXPECT_EQ(again.Value(QStringLiteral("scriptmainscreen"), QStringLiteral("normpos")),
            QStringLiteral("1,2,3,4"));
  EXPECT_FALSE(again.Contains(QStringLiteral("Other"), QStringLiteral("Missing")));
  EXPECT_EQ(again.Value(QStringLiteral("Other"), QStringLiteral("Missing"), QStringLiteral("d")),
            QStringLiteral("d"));
}

TEST(IniFile, AValueWithALineBreakIsRefusedAndTheOldOneKept) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.ini"));
  IniFile ini(path);
  ASSERT_TRUE(ini.SetValue(QStringLiteral("S"), QStringLiteral("Host"), QStringLiteral(" old ")));
  for (const char16_t* bad : {u"a\nb", u"a\rb", u"a\r\n[Other]", u"a\u2028b", u"a\u0085b"}) {
    EXPECT_FALSE(
        ini.SetValue(QStringLiteral("S"), QStringLiteral("Host"), QString::fromUtf16(bad)));
    EXPECT_FALSE(ini.SetValue(QStringLiteral("S"), QStringLiteral("New"), QString::fromUtf16(bad)));
  }
  EXPECT_FALSE(ini.SetValue(QStringLiteral("S"), QStringLiteral("Host"), QString(QChar(0))));
  ini.Save();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("[S]\nHost= old \n\n"));
}

TEST(IniFile, AFailedSaveThrows) {
  QTemporaryDir dir;
  QFile blocker(dir.filePath(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // A folder that cannot be made, because a file of its name is in the way.
  IniFile ini(dir.filePath(QStringLiteral("blocker/a.ini")));
  ini.SetValue(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("1"));
  EXPECT_THROW(ini.Save(), PlatformError);
}
