#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runner/RemoteSession.h"

// What HOST= names: the protocol, the place, and the login a URL may carry.
struct HostAddress {
  enum class Protocol { Ftp, ExplicitTls, ImplicitTls, Sftp };
  Protocol protocol = Protocol::Ftp;
  std::string place;  // host:port, an IPv6 address in brackets
  std::string host;   // without the port
  long port = 21;
  // The login: the URL's user information wins over USER= and PASSWORD=.
  std::string user;
  std::string password;

  // The scheme as the script wrote it ("ftpes://"), for messages.
  std::string ShownScheme() const;
};

// HOST= with PORT=, USER= and PASSWORD= of `settings`. Throws RemoteError when no host is set or
// a part holds a line break.
HostAddress ParseHostAddress(const LoginSettings& settings);

// The password of the user information of a URL in `text` ("ftp://user:password@host"), as
// written (not decoded); empty when there is none.
std::string_view UrlPassword(std::string_view text);

// Percent-decoding of a URL's user or password.
std::string DecodeUrlPart(std::string_view text);

// A session of the protocol HOST= names, logged in. Throws RemoteError.
std::unique_ptr<RemoteSession> OpenSession(const LoginSettings& settings);
