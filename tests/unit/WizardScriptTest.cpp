#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "generate/WizardScript.h"
#include "script/ScriptFile.h"
#include "script/StatementLine.h"
#include "tests/support/HostileValues.h"
#include "tests/support/RunnerProcess.h"

TEST(WizardScript, StartValuesGiveTheWholeFrame) {
  WizardFields f;
  f.password = "anonymous@example.com";
  const std::vector<std::string> expected = {
      "; ------",
      "; Dial up to ISP:",
      "DialEntry=\"\"",
      "DialLoginUser=\"\"",
      "DialLoginPassword=\"\"",
      "; ------",
      "Host=\"\"",
      "Port=\"21\"",
      "User=\"anonymous\"",
      "Password=\"anonymous@example.com\"",
      "Timeout=60",
      "; ------",
      "; ******* ...Dial up if not already connected to the Internet...",
      "Dial",
      "; ------",
      "; *******  Connect to FTP host...",
      "connect",
      "; ------",
      "; *******  Command sequence...",
      "; ------",
      "; *******  Afterwards, disconnect from host!",
      "disconnect",
      "",
      "; *******  At last, Hangup Internet connection!",
      "Hangup",
      "; ------",
      "; ------",
      "; Script ends!"};
  EXPECT_EQ(WizardScriptLines(f), expected);
}

TEST(WizardScript, NoDialRemovesTheDialBlocksAndAProxyAddsItsOwn) {
  WizardFields f;
  f.description = {"Nightly upload", ""};
  f.doNotDial = true;
  f.host = "ftp.example.com";
  f.timeout = "";
  f.useProxy = true;
  f.proxy = "proxy.example.com";
  f.proxyPort = "8021";
  f.activities = {"; Change to BINARY transfer", "BINARY"};
  const std::vector<std::string> expected = {"; Nightly upload",
                                             "; ",
                                             "; ------",
                                             "Host=\"ftp.example.com\"",
                                             "Port=\"21\"",
                                             "User=\"anonymous\"",
                                             "Password=\"\"",
                                             "Timeout=",
                                             "; ------",
                                             "Proxy=\"proxy.example.com\"",
                                             "ProxyPort=\"8021\"",
                                             "; ------",
                                             "; *******  Connect to FTP host...",
                                             "connect",
                                             "; ------",
                                             "; *******  Command sequence...",
                                             "; Change to BINARY transfer",
                                             "BINARY",
                                             "; ------",
                                             "; *******  Afterwards, disconnect from host!",
                                             "disconnect",
                                             "",
                                             "; ------",
                                             "; Script ends!"};
  EXPECT_EQ(WizardScriptLines(f), expected);
}

namespace {

// Every field Finish writes into a line of its own, with the name a refusal gives it.
struct Field {
  std::string WizardFields::*member;
  const char* name;
  bool bare;  // written without quotes
};

const Field kFields[] = {
    {&WizardFields::dialEntry, "\"Dial up entry:\" on the Dialup page", false},
    {&WizardFields::dialUser, "\"Username:\" on the Dialup page", false},
    {&WizardFields::dialPassword, "\"Password:\" on the Dialup page", false},
    {&WizardFields::host, "\"FTP Host:\" on the Host page", false},
    {&WizardFields::port, "\"Port:\" on the Host page", false},
    {&WizardFields::user, "\"User login:\" on the Host page", false},
    {&WizardFields::password, "\"Password:\" on the Host page", false},
    {&WizardFields::timeout, "\"Timeout [seconds]:\" on the Host page", true},
    {&WizardFields::proxy, "\"Proxy:\" on the Host page", false},
    {&WizardFields::proxyPort, "the proxy's \"Port:\" on the Host page", false},
};

WizardFields EveryBlock() {
  WizardFields f;
  f.description = {"about"};
  f.useProxy = true;
  f.activities = {"; Change to BINARY transfer", "BINARY"};
  return f;
}

// The line Finish writes for a field: the setting whose value is the field's.
std::string LineOf(const std::vector<std::string>& lines, const std::string& marker) {
  for (const std::string& line : lines) {
    if (line.find(marker) != std::string::npos) return line;
  }
  return {};
}

}  // namespace

// Each field and the description, fed each hostile value: refused with the field named, or the
// script keeps every line it has for ordinary values, as the language classifies them, and the
// setting reads back, as the runner reads it, as exactly the value.
TEST(WizardScript, HostileValuesAreRefusedOrStayInsideTheirField) {
  const std::vector<std::string> ordinary = WizardScriptLines(EveryBlock());
  for (const HostileValue& v : HostileValues()) {
    const bool refused = v.expect == Expect::Refused || v.expect == Expect::RefusedUnicode;
    for (const Field& field : kFields) {
      WizardFields f = EveryBlock();
      f.*field.member = "<" + v.utf8 + ">";
      try {
        const std::vector<std::string> lines = WizardScriptLines(f);
        EXPECT_FALSE(refused) << field.name << " took " << v.name;
        EXPECT_EQ(Shapes(lines), Shapes(ordinary)) << field.name << " / " << v.name;
        const std::string line = LineOf(lines, "<" + v.utf8 + ">");
        if (field.bare) {
          EXPECT_EQ(line, "Timeout=<" + v.utf8 + ">");
        } else {
          EXPECT_EQ(SettingValueOf(line), "<" + v.utf8 + ">") << field.name << " / " << v.name;
        }
      } catch (const RefusedValue& e) {
        EXPECT_TRUE(refused) << field.name << " refused " << v.name << ": " << e.what();
        EXPECT_EQ(e.Field(), field.name);
      }
    }
    WizardFields f = EveryBlock();
    f.description = {"first", "a " + v.utf8};
    try {
      const std::vector<std::string> lines = WizardScriptLines(f);
      EXPECT_FALSE(refused) << "the description took " << v.name;
      EXPECT_EQ(StatementCount(lines), StatementCount(ordinary)) << v.name;
      EXPECT_EQ(lines[1], "; a " + v.utf8);
    } catch (const RefusedValue& e) {
      EXPECT_TRUE(refused) << "the description refused " << v.name;
      EXPECT_EQ(e.Field(), "the description");
    }
  }
  // A field left out of the script is not looked at.
  WizardFields f = EveryBlock();
  f.doNotDial = true;
  f.useProxy = false;
  f.dialEntry = f.proxy = "a\r\nLOCAL-EXEC \"x\"";
  EXPECT_NO_THROW(WizardScriptLines(f));
}

// The injection of a pasted host name never reaches a script; the same text without its line
// break is only a strange host name, and the real runner, rehearsing the script Finish writes,
// runs nothing but what the wizard wrote.
TEST(WizardScript, TheRunnerNeverSeesAnInjectedStatement) {
  const std::string injected = "LOCAL-EXECANDWAIT \"touch\" \"PWNED\"";
  WizardFields f;
  f.doNotDial = true;
  f.port = "1";  // nothing listens there: connect fails at once
  f.timeout = "5";
  f.host = "127.0.0.1\"\r\n" + injected;
  EXPECT_THROW(WizardScriptLines(f), RefusedValue);

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("wizard-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto rehearse = [&dir](const std::vector<std::string>& lines) {
    const std::filesystem::path script = dir / "w.ftp";
    WriteAll(script, JoinScriptLines(lines));
    Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", "--dry-run", script.string()}, {}, dir.string());
    std::string output;
    runner.Finish(output);
    std::filesystem::remove(dir / "w.History.Txt");
    return output;
  };
  // The check can see a rehearsed touch: the line the old wizard wrote for that host.
  std::vector<std::string> pasted = {"Host=\"127.0.0.1\"", injected, "Port=\"1\"", "connect"};
  EXPECT_NE(rehearse(pasted).find("would run touch PWNED"), std::string::npos);

  f.host = "127.0.0.1\" " + injected;
  const std::string output = rehearse(WizardScriptLines(f));
  EXPECT_EQ(output.find("would run"), std::string::npos) << output;
  EXPECT_NE(output.find("connect  -> FAILED"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(dir / "PWNED"));
  std::filesystem::remove_all(dir);
}
