#include "runner/HostAddress.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <tuple>

#include "runner/FtpSession.h"
#include "runner/SftpSession.h"
#include "script/ScriptArgs.h"

std::string HostAddress::ShownScheme() const {
  switch (protocol) {
    case Protocol::Ftp:
      return "ftp://";
    case Protocol::ExplicitTls:
      return "ftpes://";
    case Protocol::ImplicitTls:
      return "ftps://";
    case Protocol::Sftp:
      return "sftp://";
  }
  return "ftp://";
}

std::string DecodeUrlPart(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string_view UrlPassword(std::string_view text) {
  const std::size_t scheme = text.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view rest = text.substr(scheme + 3);
  rest = rest.substr(0, rest.find('/'));
  const std::size_t at = rest.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view userInfo = rest.substr(0, at);
  const std::size_t colon = userInfo.find(':');
  return colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
}

HostAddress ParseHostAddress(const LoginSettings& settings) {
  using Protocol = HostAddress::Protocol;
  HostAddress address;
  address.user = settings.user;
  address.password = settings.password;
  std::string host = settings.host;
  for (const auto& [prefix, protocol] :
       {std::tuple{"ftp://", Protocol::Ftp}, std::tuple{"ftps://", Protocol::ImplicitTls},
        std::tuple{"ftpes://", Protocol::ExplicitTls}, std::tuple{"sftp://", Protocol::Sftp}}) {
    if (StartsWithNoCase(host, prefix)) {
      address.protocol = protocol;
      host.erase(0, std::strlen(prefix));
    }
  }
  host = host.substr(0, host.find('/'));
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) {
    const std::string userInfo = host.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    address.user = DecodeUrlPart(userInfo.substr(0, colon));
    if (colon != std::string::npos) address.password = DecodeUrlPart(userInfo.substr(colon + 1));
    host.erase(0, at + 1);
  }
  RequireOneLine(host, "the host name");
  RequireOneLine(address.user, "the user name");
  RequireOneLine(address.password, "the password");
  if (host.empty()) throw RemoteError(RemoteError::Kind::Connect, "no host is set (HOST=)");
  if (std::count(host.begin(), host.end(), ':') > 1 && host.front() != '[') {
    host = "[" + host + "]";  // a bare IPv6 address
  }
  const bool sftp = address.protocol == Protocol::Sftp;
  // SSH's port unless PORT= names another than FTP's; a port written with the host
  // ("name:2121", "[::1]:2121") wins over PORT=.
  address.port = sftp && settings.port == 21 ? 22 : settings.port;
  const std::size_t bracket = host.rfind(']');
  const std::size_t colon = host.find(':', bracket == std::string::npos ? 0 : bracket);
  if (colon != std::string::npos) {
    address.host = host.substr(0, colon);
    address.port = std::atol(host.c_str() + colon + 1);
    address.place = host;
  } else {
    address.host = host;
    address.place = host + ":" + std::to_string(address.port);
  }
  if (sftp && address.user == "anonymous") {
    if (const passwd* me = getpwuid(getuid())) address.user = me->pw_name;  // as ssh does
  }
  return address;
}

std::unique_ptr<RemoteSession> OpenSession(const LoginSettings& settings) {
  const HostAddress address = ParseHostAddress(settings);
  if (address.protocol == HostAddress::Protocol::Sftp) {
    return std::make_unique<SftpSession>(address, settings);
  }
  return std::make_unique<FtpSession>(address, settings);
}
