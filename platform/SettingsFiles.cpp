#include "platform/SettingsFiles.h"

#include <QDir>
#include <QFileInfo>

#include "platform/IniFile.h"

namespace {

QString Section(const char* name) { return QString::fromLatin1(name); }

QString Text(const IniFile& ini, const char* key, const QString& fallback) {
  return ini.Value(Section(kScriptWizardSection), QString::fromLatin1(key), fallback);
}

}  // namespace

QString MainSettingsPath(const QString& settingsFolder) {
  return QDir(settingsFolder).filePath(QString::fromLatin1(kMainSettingsFile));
}

QString WizardSettingsPath(const QString& settingsFolder, const QString& programFile) {
  return QDir(settingsFolder)
      .filePath(QFileInfo(programFile).completeBaseName() + QStringLiteral(".INI"));
}

QString FormatBool(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

bool ParseBool(const QString& text, bool fallback) {
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  return fallback;
}

ScriptMainScreenSettings ReadScriptMainScreen(const IniFile& ini) {
  const QString section = Section(kScriptMainScreenSection);
  ScriptMainScreenSettings settings;
  bool ok = false;
  const int width = ini.Value(section, QStringLiteral("Panel1_Width")).toInt(&ok);
  if (ok && width > 0) settings.Panel1_Width = width;
  settings.MPanel1_Maximize =
      ParseBool(ini.Value(section, QStringLiteral("MPanel1_Maximize")), false);
  return settings;
}

void WriteScriptMainScreen(IniFile& ini, const ScriptMainScreenSettings& settings) {
  const QString section = Section(kScriptMainScreenSection);
  ini.SetValue(section, QStringLiteral("Panel1_Width"), QString::number(settings.Panel1_Width));
  ini.SetValue(section, QStringLiteral("MPanel1_Maximize"), FormatBool(settings.MPanel1_Maximize));
}

ScriptWizardSettings ReadScriptWizard(const IniFile& ini) {
  ScriptWizardSettings s;
  s.CheckBox1_Checked = ParseBool(Text(ini, "CheckBox1_Checked", {}), s.CheckBox1_Checked);
  s.ComboBox1_Text = Text(ini, "ComboBox1_Text", s.ComboBox1_Text);
  s.Edit1_Text = Text(ini, "Edit1_Text", s.Edit1_Text);
  s.CheckBox2_Checked = ParseBool(Text(ini, "CheckBox2_Checked", {}), s.CheckBox2_Checked);
  s.Edit8_Text = Text(ini, "Edit8_Text", s.Edit8_Text);
  s.Edit10_Text = Text(ini, "Edit10_Text", s.Edit10_Text);
  return s;
}

void WriteScriptWizard(IniFile& ini, const ScriptWizardSettings& s) {
  const QString section = Section(kScriptWizardSection);
  ini.SetValue(section, QStringLiteral("CheckBox1_Checked"), FormatBool(s.CheckBox1_Checked));
  ini.SetValue(section, QStringLiteral("ComboBox1_Text"), s.ComboBox1_Text);
  ini.SetValue(section, QStringLiteral("Edit1_Text"), s.Edit1_Text);
  ini.SetValue(section, QStringLiteral("CheckBox2_Checked"), FormatBool(s.CheckBox2_Checked));
  ini.SetValue(section, QStringLiteral("Edit8_Text"), s.Edit8_Text);
  ini.SetValue(section, QStringLiteral("Edit10_Text"), s.Edit10_Text);
}

QString TakeLegacyDialPassword(IniFile& ini) {
  const QString section = Section(kScriptWizardSection);
  const QString key = QStringLiteral("Edit2_Text");
  const QString value = ini.Value(section, key);
  ini.Remove(section, key);
  return value;
}
