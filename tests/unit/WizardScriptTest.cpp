#include <gtest/gtest.h>

#include "generate/WizardScript.h"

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
