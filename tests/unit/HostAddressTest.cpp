// HOST= as the runner reads it: the table of schemes, the login a URL carries, and the log's
// masking of that URL's password, which must read every URL as the parser does.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runner/HostAddress.h"
#include "runner/RunLog.h"
#include "std/EscapeControls.h"

namespace {

HostAddress Parse(const std::string& host, long port = 21) {
  LoginSettings settings;
  settings.host = host;
  settings.port = port;
  settings.user = "setting-user";
  settings.password = "setting-password";
  return ParseHostAddress(settings);
}

}  // namespace

TEST(HostAddress, EachSchemeHasItsProtocolPortAndLogin) {
  using P = HostAddress::Protocol;
  const struct {
    const char* host;
    long portSetting;
    P protocol;
    const char* place;
    const char* user;
    const char* password;
  } cases[] = {
      {"files.example", 21, P::Ftp, "files.example:21", "setting-user", "setting-password"},
      {"ftp://files.example", 21, P::Ftp, "files.example:21", "setting-user", "setting-password"},
      {"ftpes://files.example", 21, P::ExplicitTls, "files.example:21", "setting-user",
       "setting-password"},
      // Implicit TLS has a port of its own; PORT=21, as generated scripts write it, means none.
      {"ftps://files.example", 21, P::ImplicitTls, "files.example:990", "setting-user",
       "setting-password"},
      {"FTPS://files.example", 2121, P::ImplicitTls, "files.example:2121", "setting-user",
       "setting-password"},
      {"ftps://files.example:21", 21, P::ImplicitTls, "files.example:21", "setting-user",
       "setting-password"},
      {"sftp://files.example", 21, P::Sftp, "files.example:22", "setting-user", "setting-password"},
      {"ftp://::1", 21, P::Ftp, "[::1]:21", "setting-user", "setting-password"},
      // The user information is everything before the last "@": "#", "/", ":" and "@" stand in a
      // password as written, and percent-encoding is decoded.
      {"ftp://bob:p#ss/w:rd@x9@127.0.0.1:2121", 21, P::Ftp, "127.0.0.1:2121", "bob",
       "p#ss/w:rd@x9"},
      {"ftpes://bob:a@b/c@host/dir/file", 21, P::ExplicitTls, "host:21", "bob", "a@b/c"},
      {"ftp://b%40b:p%40ss%2F@h", 21, P::Ftp, "h:21", "b@b", "p@ss/"},
      {"ftp://bob@h", 21, P::Ftp, "h:21", "bob", "setting-password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const HostAddress address = Parse(c.host, c.portSetting);
    EXPECT_EQ(address.protocol, c.protocol);
    EXPECT_EQ(address.place, c.place);
    EXPECT_EQ(address.user, c.user);
    EXPECT_EQ(address.password, c.password);
    EXPECT_EQ(address.GetScheme().protocol, c.protocol);
  }
}

TEST(HostAddress, TheSchemeTableHoldsEachSchemeOnceWithItsPortAndTls) {
  std::set<std::string_view> prefixes;
  for (const Scheme& scheme : Schemes()) {
    EXPECT_TRUE(prefixes.insert(scheme.prefix).second) << scheme.prefix;
    EXPECT_NE(scheme.open, nullptr) << scheme.prefix;
  }
  const auto find = [](std::string_view prefix) {
    for (const Scheme& scheme : Schemes()) {
      if (scheme.prefix == prefix) return scheme;
    }
    ADD_FAILURE() << prefix;
    return Schemes().front();
  };
  EXPECT_EQ(Schemes().front().prefix, "ftp://");  // what a bare name means
  EXPECT_EQ(find("ftp://").defaultPort, 21);
  EXPECT_EQ(find("ftp://").tls, TlsMode::None);
  EXPECT_EQ(find("ftpes://").defaultPort, 21);
  EXPECT_EQ(find("ftpes://").tls, TlsMode::Explicit);
  EXPECT_EQ(find("ftps://").defaultPort, 990);
  EXPECT_EQ(find("ftps://").tls, TlsMode::Implicit);
  EXPECT_EQ(find("sftp://").defaultPort, 22);
}

TEST(HostAddress, TheLogMasksWhatTheParserTakesForThePassword) {
  for (const std::string url :
       {"ftp://bob:p#ss/w:rd@x9@127.0.0.1:2121", "ftpes://bob:a@b/c@host/dir/file",
        "ftps://u:p%40ss@h/x", "sftp://joe:a@h:22", "ftp://bob:@h", "ftp://bob:pw@h/a:b@c"}) {
    SCOPED_TRACE(url);
    const std::string password(UrlPassword(url));
    const std::size_t scheme = url.find("://") + 3;
    const std::size_t at = scheme + UserInfoLength(std::string_view(url).substr(scheme));
    const std::string user = url.substr(scheme, url.find(':', scheme) - scheme);
    const std::string expected =
        url.substr(0, scheme) + user + ":********" + url.substr(at);  // "@host..." as it was
    for (const std::string& frame : {"Host=\"" + url + "\"", url + " and more", url}) {
      const std::string masked = MaskUrlPasswords(frame);
      EXPECT_NE(masked.find(expected), std::string::npos) << masked;
      if (password.size() > 1) {
        EXPECT_EQ(masked.find(password), std::string::npos) << masked;
      }
    }
    LoginSettings settings;
    settings.host = url;
    EXPECT_EQ(ParseHostAddress(settings).password, DecodeUrlPart(password));
  }
  // Several URLs in one line, each read on its own; those without a password stay as they are.
  EXPECT_EQ(MaskUrlPasswords("ftps://u:p%40ss@h/x and ftp://v:q@g"),
            "ftps://u:********@h/x and ftp://v:********@g");
  EXPECT_EQ(MaskUrlPasswords("ftp://joe@h:21 connecting to ftps://h:990"),
            "ftp://joe@h:21 connecting to ftps://h:990");
}

TEST(HostAddress, UserInformationThatWouldEndTheUrlIsRefusedWithoutThePassword) {
  for (const std::string host :
       {"ftp://bob:pass word@h", "ftp://bob:pass\"word@h", "ftp://bob:pass\tword@h"}) {
    SCOPED_TRACE(host);
    try {
      Parse(host);
      ADD_FAILURE() << "taken";
    } catch (const RemoteError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find("percent-encoded"), std::string::npos) << message;
      EXPECT_EQ(message.find("pass"), std::string::npos) << message;
      EXPECT_EQ(message.find("word"), std::string::npos) << message;
    }
  }
  // A line break reaches no command, however it is written.
  EXPECT_THROW(Parse("ftp://bob:pw%0D%0AUSER x@h"), RemoteError);
}

TEST(EscapeControls, C0AndC1ControlsInUtf8AndTheCodePageAreEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text", "plain text"},
      {"bell\x07 esc\x1b[2J del\x7f", "bell\\x07 esc\\x1b[2J del\\x7f"},
      // CSI and the other C1 codes in UTF-8, whole.
      {"csi \xc2\x9b"
       "31m nel \xc2\x85 pad \xc2\x80",
       "csi \\xc2\\x9b31m nel \\xc2\\x85 pad \\xc2\\x80"},
      // The bytes that Windows-1252 leaves undefined read as C1 codes there.
      {"a\x81"
       "b\x8d"
       "c\x8f"
       "d\x90"
       "e\x9d",
       "a\\x81b\\x8dc\\x8fd\\x90e\\x9d"},
      // Characters stay: Windows-1252's "€" and "›", UTF-8's "é", "Á" (0xC3 0x81) and "Ÿ" (0xC5
      // 0xB8), and U+00A0, the first after the C1 codes.
      {"\x80 \x9b caf\xc3\xa9 \xc3\x81 \xc5\xb8 \xc2\xa0",
       "\x80 \x9b caf\xc3\xa9 \xc3\x81 \xc5\xb8 \xc2\xa0"},
      // A lead byte without its continuation is no character: the byte after it is read alone.
      {"\xc2"
       "x \xe2\x82",
       "\xc2"
       "x \xe2\x82"},
      {"\xc2\x1b", "\xc2\\x1b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeControls(c.text), c.shown);
    EXPECT_EQ(HasControls(c.text), c.text != c.shown);
  }
  // A channel that reads every byte as Windows-1252 escapes the undefined bytes everywhere,
  // within a UTF-8 character too.
  EXPECT_EQ(EscapeUndefinedCp1252("\xc3\x81 \x9d \x80"), "\xc3\\x81 \\x9d \x80");
}
