#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runner/RemoteSession.h"

// How an FTP session protects its connections.
enum class TlsMode {
  None,      // plain FTP, or SSH's own encryption
  Explicit,  // AUTH TLS on the plain control connection, then TLS on every connection
  Implicit,  // TLS from the first byte, on a port of its own
};

struct HostAddress;

// A scheme HOST= may begin with, and what it means.
struct Scheme {
  enum class Protocol { Ftp, ExplicitTls, ImplicitTls, Sftp };
  std::string_view prefix;  // "ftps://"
  Protocol protocol;
  long defaultPort;
  TlsMode tls;
  std::unique_ptr<RemoteSession> (*open)(const HostAddress&, const LoginSettings&);
};

// Every scheme HOST= takes; the first, ftp://, is what a bare name means.
std::span<const Scheme> Schemes();

// What HOST= names: the protocol, the place, and the login a URL may carry.
struct HostAddress {
  using Protocol = Scheme::Protocol;
  Protocol protocol = Protocol::Ftp;
  std::string place;  // host:port, an IPv6 address in brackets
  std::string host;   // without the port
  long port = 21;
  // The login: the URL's user information wins over USER= and PASSWORD=.
  std::string user;
  std::string password;

  const Scheme& GetScheme() const;
  // The scheme as the script wrote it ("ftpes://"), for messages.
  std::string ShownScheme() const;
};

// HOST= with PORT=, USER= and PASSWORD= of `settings`. Throws RemoteError when no host is set, a
// part holds a line break, or the URL's user information holds what would end the URL in a line
// of the log (a blank, a quote or a control character). No message holds the password.
HostAddress ParseHostAddress(const LoginSettings& settings);

// The length of the user information at the start of `url`, the text of a URL after its
// "scheme://": everything before the last "@", so that a password may hold "@", "/", ":" and "#"
// as written. (A path after the host is never used, and so may not hold an "@".) npos when there
// is no "@". The parser of HOST= and the masking of the log both read a URL by this.
std::size_t UserInfoLength(std::string_view url);

// Whether `c` ends a URL that stands in a line of text (a blank, a quote or a control character).
// The log's masking reads a URL up to there, and so HOST= refuses user information that holds one.
bool EndsUrlInLine(char c);

// The password of the user information of the first URL in `text` ("ftp://user:password@host"),
// as written (not decoded); empty when there is none.
std::string_view UrlPassword(std::string_view text);

// Percent-decoding of a URL's user or password.
std::string DecodeUrlPart(std::string_view text);

// A session of the protocol HOST= names, logged in. Throws RemoteError.
std::unique_ptr<RemoteSession> OpenSession(const LoginSettings& settings);
