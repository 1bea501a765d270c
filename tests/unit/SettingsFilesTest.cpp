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
  EXPECT_EQ(main.Panel1_Width, 106);
  EXPECT_FALSE(main.MPanel1_Maximize);
  const ScriptWizardSettings wizard = ReadScriptWizard(empty);
  EXPECT_FALSE(wizard.CheckBox1_Checked);
  EXPECT_FALSE(wizard.CheckBox2_Checked);
  EXPECT_EQ(wizard.Edit10_Text, QStringLiteral("21"));
  EXPECT_TRUE(wizard.ComboBox1_Text.isEmpty());
}

TEST(SettingsFiles, WritesEveryKeyAsTheFormStorageDoesAndReadsItBack) {
  QTemporaryDir dir;
  const QString path = WizardSettingsPath(dir.path(), QStringLiteral("Vornex"));
  {
    IniFile ini(path);
    ScriptWizardSettings s;
    s.CheckBox1_Checked = true;
    s.ComboBox1_Text = QStringLiteral("Office line");
    s.Edit1_Text = QStringLiteral("dialer");
    s.CheckBox2_Checked = false;
    s.Edit8_Text = QStringLiteral("proxy.example.com");
    s.Edit10_Text = QStringLiteral("8021");
    WriteScriptWizard(ini, s);
    WriteScriptMainScreen(ini, {150, true});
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
                                       "\n"));
  IniFile again(path);
  again.Load();
  const ScriptWizardSettings w = ReadScriptWizard(again);
  EXPECT_TRUE(w.CheckBox1_Checked);
  EXPECT_EQ(w.ComboBox1_Text, QStringLiteral("Office line"));
  EXPECT_EQ(w.Edit1_Text, QStringLiteral("dialer"));
  EXPECT_FALSE(w.CheckBox2_Checked);
  EXPECT_EQ(w.Edit8_Text, QStringLiteral("proxy.example.com"));
  EXPECT_EQ(w.Edit10_Text, QStringLiteral("8021"));
  const ScriptMainScreenSettings m = ReadScriptMainScreen(again);
  EXPECT_EQ(m.Panel1_Width, 150);
  EXPECT_TRUE(m.MPanel1_Maximize);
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
