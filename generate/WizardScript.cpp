#include "generate/WizardScript.h"

namespace {

constexpr char kRule[] = "; ------";

std::string Setting(const char* keyword, const std::string& value) {
  return std::string(keyword) + "=\"" + value + "\"";
}

}  // namespace

std::vector<std::string> WizardScriptLines(const WizardFields& f) {
  std::vector<std::string> out;
  for (const std::string& line : f.description) out.push_back("; " + line);
  out.emplace_back(kRule);
  if (!f.doNotDial) {
    out.emplace_back("; Dial up to ISP:");
    out.push_back(Setting("DialEntry", f.dialEntry));
    out.push_back(Setting("DialLoginUser", f.dialUser));
    out.push_back(Setting("DialLoginPassword", f.dialPassword));
    out.emplace_back(kRule);
  }
  out.push_back(Setting("Host", f.host));
  out.push_back(Setting("Port", f.port));
  out.push_back(Setting("User", f.user));
  out.push_back(Setting("Password", f.password));
  out.push_back("Timeout=" + f.timeout);
  out.emplace_back(kRule);
  if (f.useProxy) {
    out.push_back(Setting("Proxy", f.proxy));
    out.push_back(Setting("ProxyPort", f.proxyPort));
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
