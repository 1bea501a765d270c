#include <gtest/gtest.h>

#include "integration/RunnerContract.h"

TEST(RunnerContract, LogNameReplacesTheFileNamesExtensionOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/s/upload.ftp", "/s/upload.History.Txt"},
      {"/s/daily.upload.ftp", "/s/daily.upload.History.Txt"},
      {"C:\\Scripts\\daily.upload.ftp", "C:\\Scripts\\daily.upload.History.Txt"},
      {"/s/noext", "/s/noext.History.Txt"},
      {"/my.folder/noext", "/my.folder/noext.History.Txt"},
      {"C:\\my.dir\\script", "C:\\my.dir\\script.History.Txt"},
      {"/my.folder/a.b.c", "/my.folder/a.b.History.Txt"},
      {"/s/trailing.", "/s/trailing.History.Txt"},
  };
  for (const auto& [script, log] : cases) {
    EXPECT_EQ(LogNameOf(QString::fromLatin1(script)).toStdString(), log) << script;
  }
}

TEST(RunnerContract, CommandLines) {
  const QString runner = RunnerPath(QStringLiteral("/opt/vornex/"));
  EXPECT_EQ(runner, QStringLiteral("/opt/vornex/Vxexec.exe"));
  EXPECT_EQ(RunCommandLine(runner, QStringLiteral("/s/my script.ftp")),
            QStringLiteral("\"/opt/vornex/Vxexec.exe\" \"/s/my script.ftp\""));
  EXPECT_EQ(RunCommandLine(runner, QString()), QStringLiteral("\"/opt/vornex/Vxexec.exe\" \"\""));
  EXPECT_EQ(RunArguments(QStringLiteral("/s/a \"b\" $c;d.ftp")),
            QStringList{QStringLiteral("/s/a \"b\" $c;d.ftp")});
  EXPECT_EQ(OpenCommand(runner), QStringLiteral("\"/opt/vornex/Vxexec.exe\" \"%1\""));
}
