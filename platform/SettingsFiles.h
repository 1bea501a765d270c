#pragma once

#include <QString>

class IniFile;

// Every settings file the program reads or writes, with its sections and keys. Both files are
// named without a folder and lie in the settings folder. Keys of remembered control properties
// are the control's name and the property's name joined by "_"; booleans are "True" or "False".
// Each section also holds its window's placement (see WindowPlacement.h).

// The main window's file and section.
inline constexpr char kMainSettingsFile[] = "vxftploc.ini";
inline constexpr char kScriptMainScreenSection[] = "ScriptMainScreen";

// The wizard's file is the program file's name with ".INI"; its section is the wizard's class.
inline constexpr char kScriptWizardSection[] = "TScriptWizard";

QString MainSettingsPath(const QString& settingsFolder);
// `programFile` is the program's executable, with or without a folder.
QString WizardSettingsPath(const QString& settingsFolder, const QString& programFile);

struct ScriptMainScreenSettings {
  int listWidth = 106;  // the script list's width in pixels
  bool toolbarPanelMaximized = false;
  bool lineNumbers = true;  // the editor's line-number gutter shows
};
ScriptMainScreenSettings ReadScriptMainScreen(const IniFile& ini);
void WriteScriptMainScreen(IniFile& ini, const ScriptMainScreenSettings& settings);

// The wizard's remembered dial-up and proxy fields. The dial-up password is not kept here.
struct ScriptWizardSettings {
  bool doNotDial = false;                    // "Do not dial up!"
  QString dialEntry;                         // the dial-up entry
  QString dialUser;                          // the dial-up user name
  bool useProxy = false;                     // connect via proxy
  QString proxyHost;                         // the proxy
  QString proxyPort = QStringLiteral("21");  // the proxy's port
};
ScriptWizardSettings ReadScriptWizard(const IniFile& ini);
void WriteScriptWizard(IniFile& ini, const ScriptWizardSettings& settings);

// Earlier versions kept the dial-up password in the clear under "Edit2_Text". Returns that value
// and removes the key, so that the caller can move it to protected storage; empty when absent.
QString TakeLegacyDialPassword(IniFile& ini);

QString FormatBool(bool value);
bool ParseBool(const QString& text, bool fallback);
