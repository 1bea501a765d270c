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
  if (ok && width > 0) settings.listWidth = width;
  settings.toolbarPanelMaximized =
      ParseBool(ini.Value(section, QStringLiteral("MPanel1_Maximize")), false);
  settings.lineNumbers =
      ParseBool(ini.Value(section, QStringLiteral("Linenumbers1_Checked")), settings.lineNumbers);
  return settings;
}

void WriteScriptMainScreen(IniFile& ini, const ScriptMainScreenSettings& settings) {
  const QString section = Section(kScriptMainScreenSection);
  ini.SetValue(section, QStringLiteral("Panel1_Width"), QString::number(settings.listWidth));
  ini.SetValue(section, QStringLiteral("MPanel1_Maximize"),
               FormatBool(settings.toolbarPanelMaximized));
  ini.SetValue(section, QStringLiteral("Linenumbers1_Checked"), FormatBool(settings.lineNumbers));
}

ScriptWizardSettings ReadScriptWizard(const IniFile& ini) {
  ScriptWizardSettings s;
  s.doNotDial = ParseBool(Text(ini, "CheckBox1_Checked", {}), s.doNotDial);
  s.dialEntry = Text(ini, "ComboBox1_Text", s.dialEntry);
  s.dialUser = Text(ini, "Edit1_Text", s.dialUser);
  s.useProxy = ParseBool(Text(ini, "CheckBox2_Checked", {}), s.useProxy);
  s.proxyHost = Text(ini, "Edit8_Text", s.proxyHost);
  s.proxyPort = Text(ini, "Edit10_Text", s.proxyPort);
  return s;
}

void WriteScriptWizard(IniFile& ini, const ScriptWizardSettings& s) {
  const QString section = Section(kScriptWizardSection);
  ini.SetValue(section, QStringLiteral("CheckBox1_Checked"), FormatBool(s.doNotDial));
  ini.SetValue(section, QStringLiteral("ComboBox1_Text"), s.dialEntry);
  ini.SetValue(section, QStringLiteral("Edit1_Text"), s.dialUser);
  ini.SetValue(section, QStringLiteral("CheckBox2_Checked"), FormatBool(s.useProxy));
  ini.SetValue(section, QStringLiteral("Edit8_Text"), s.proxyHost);
  ini.SetValue(section, QStringLiteral("Edit10_Text"), s.proxyPort);
}

QString TakeLegacyDialPassword(IniFile& ini) {
  const QString section = Section(kScriptWizardSection);
  const QString key = QStringLiteral("Edit2_Text");
  const QString value = ini.Value(section, key);
  ini.Remove(section, key);
  return value;
}
