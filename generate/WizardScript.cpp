#include "generate/WizardScript.h"

#include "generate/UnicodeBreaks.h"
#include "script/StatementLine.h"

namespace {

constexpr char kRule[] = "; ------";

std::string Setting(const char* keyword, const char* field, const std::string& value,
                    ValueForm form = ValueForm::SettingQuoted) {
  return SettingLine(keyword, Checked({field, value, form}));
}

}  // namespace

std::vector<std::string> WizardScriptLines(const WizardFields& f) {
  std::vector<std::string> out;
  for (const std::string& line : f.description) {
    CheckLineText("the description", line);
    out.push_back("; " + line);
  }
  out.emplace_back(kRule);
  if (!f.doNotDial) {
    out.emplace_back("; Dial up to ISP:");
    out.push_back(Setting("DialEntry", "\"Dial up entry:\" on the Dialup page", f.dialEntry));
    out.push_back(Setting("DialLoginUser", "\"Username:\" on the Dialup page", f.dialUser));
    out.push_back(Setting("DialLoginPassword", "\"Password:\" on the Dialup page", f.dialPassword));
    out.emplace_back(kRule);
  }
  out.push_back(Setting("Host", "\"FTP Host:\" on the Host page", f.host));
  out.push_back(Setting("Port", "\"Port:\" on the Host page", f.port));
  out.push_back(Setting("User", "\"User login:\" on the Host page", f.user));
  out.push_back(Setting("Password", "\"Password:\" on the Host page", f.password));
  out.push_back(
      Setting("Timeout", "\"Timeout [seconds]:\" on the Host page", f.timeout, ValueForm::Bare));
  out.emplace_back(kRule);
  if (f.useProxy) {
    out.push_back(Setting("Proxy", "\"Proxy:\" on the Host page", f.proxy));
    out.push_back(Setting("ProxyPort", "the proxy's \"Port:\" on the Host page", f.proxyPort));
    out.emplace_back(kRule);
  }
  if (!f.doNotDial) {
    out.emplace_back("; ******* ...Dial up if not already connected to the Internet...");
    out.emplace_back("Dial");
    out.emplace_back(kRule);
  }
  out.emplace_back("; *******  Connect to FTP host...");
  out.emplace_back("connect");
  out.emplace_back(kRule);
  out.emplace_back("; *******  Command sequence...");
  out.insert(out.end(), f.activities.begin(), f.activities.end());
  out.emplace_back(kRule);
  out.emplace_back("; *******  Afterwards, disconnect from host!");
  out.emplace_back("disconnect");
  out.emplace_back();
  if (!f.doNotDial) {
    out.emplace_back("; *******  At last, Hangup Internet connection!");
    out.emplace_back("Hangup");
    out.emplace_back(kRule);
  }
  out.emplace_back(kRule);
  out.emplace_back("; Script ends!");
  return out;
}
