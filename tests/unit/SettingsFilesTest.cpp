#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/IniFile.h"
#include "platform/SettingsFiles.h"

TEST(SettingsFiles, NamesBothFilesInTheSettingsFolder) {
  EXPECT_EQ(MainSettingsPath(QStringLiteral("/home/u/.config")),
            QStringLiteral("/home/u/.config/vxftploc.ini"));
  EXPECT_EQ(WizardSettingsPath(QStringLiteral("/home/u/.config"), QStringLiteral("/opt/vx/Vornex")),
            QStringLiteral("/home/u/.config/Vornex.INI"));
  EXPECT_EQ(WizardSettingsPath(QStringLiteral("/c"), QStringLiteral("Vornex.exe")),
            QStringLiteral("/c/Vornex.INI"));
}

TEST(SettingsFiles, AbsentKeysGiveTheDefaults) {
  IniFile empty(QStringLiteral("/nonexistent/vxftploc.ini"));
  empty.Load();
  const ScriptMainScreenSettings main = ReadScriptMainScreen(empty);
  EXPECT_EQ(main.listWidth, 106);
  EXPECT_FALSE(main.toolbarPanelMaximized);
  EXPECT_TRUE(main.lineNumbers);
  const ScriptWizardSettings wizard = ReadScriptWizard(empty);
  EXPECT_FALSE(wizard.doNotDial);
  EXPECT_FALSE(wizard.useProxy);
  EXPECT_EQ(wizard.proxyPort, QStringLiteral("21"));
  EXPECT_TRUE(wizard.dialEntry.isEmpty());
}

TEST(SettingsFiles, WritesEveryKeyAsTheFormStorageDoesAndReadsItBack) {
  QTemporaryDir dir;
  const QString path = WizardSettingsPath(dir.path(), QStringLiteral("Vornex"));
  {
    IniFile ini(path);
    ScriptWizardSettings s;
    s.doNotDial = true;
    s.dialEntry = QStringLiteral("Office line");
    s.dialUser = QStringLiteral("dialer");
    s.useProxy = false;
    s.proxyHost = QStringLiteral("proxy.example.com");
    s.proxyPort = QStringLiteral("8021");
    WriteScriptWizard(ini, s);
    WriteScriptMainScreen(ini, {150, true, false});
    ini.Save();
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("[TScriptWizard]\n"
                                       "CheckBox1_Checked=True\n"
                                       "ComboBox1_Text=Office line\n"
                                       "Edit1_Text=dialer\n"
                                       "CheckBox2_Checked=False\n"
                                       "Edit8_Text=proxy.example.com\n"
                                       "Edit10_Text=8021\n"
                                       "\n"
                                       "[ScriptMainScreen]\n"
                                       "Panel1_Width=150\n"
                                       "MPanel1_Maximize=True\n"
                                       "Linenumbers1_Checked=False\n"
                                       "\n"));
  IniFile again(path);
  again.Load();
  const ScriptWizardSettings w = ReadScriptWizard(again);
  EXPECT_TRUE(w.doNotDial);
  EXPECT_EQ(w.dialEntry, QStringLiteral("Office line"));
  EXPECT_EQ(w.dialUser, QStringLiteral("dialer"));
  EXPECT_FALSE(w.useProxy);
  EXPECT_EQ(w.proxyHost, QStringLiteral("proxy.example.com"));
  EXPECT_EQ(w.proxyPort, QStringLiteral("8021"));
  const ScriptMainScreenSettings m = ReadScriptMainScreen(again);
  EXPECT_EQ(m.listWidth, 150);
  EXPECT_TRUE(m.toolbarPanelMaximized);
  EXPECT_FALSE(m.lineNumbers);
}

TEST(SettingsFiles, ALegacyClearPasswordIsTakenOutOfTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Vornex.INI"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[TScriptWizard]\nEdit1_Text=dialer\nEdit2_Text=s3cret\n");
  file.close();
  IniFile ini(path);
  ini.Load();
  EXPECT_EQ(TakeLegacyDialPassword(ini), QStringLiteral("s3cret"));
  EXPECT_FALSE(ini.Contains(QStringLiteral("TScriptWizard"), QStringLiteral("Edit2_Text")));
  EXPECT_EQ(ini.Value(QStringLiteral("TScriptWizard"), QStringLiteral("Edit1_Text")),
            QStringLiteral("dialer"));
  EXPECT_TRUE(TakeLegacyDialPassword(ini).isEmpty());
}

TEST(SettingsFiles, BooleansAcceptAnyCaseAndFallBackOnGarbage) {
  EXPECT_TRUE(ParseBool(QStringLiteral("true"), false));
  EXPECT_FALSE(ParseBool(QStringLiteral("FALSE"), true));
  EXPECT_TRUE(ParseBool(QStringLiteral("yes"), true));
  EXPECT_FALSE(ParseBool(QString(), false));
}
