#include "runner/HostAddress.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runner/FtpSession.h"
#include "runner/SftpSession.h"
#include "script/ScriptArgs.h"

namespace {

constexpr long kFtpPort = 21;

template <class Session>
std::unique_ptr<RemoteSession> Open(const HostAddress& address, const LoginSettings& settings) {
  return std::make_unique<Session>(address, settings);
}

using Protocol = Scheme::Protocol;

constexpr Scheme kSchemes[] = {
    {"ftp://", Protocol::Ftp, kFtpPort, TlsMode::None, &Open<FtpSession>},
    {"ftpes://", Protocol::ExplicitTls, kFtpPort, TlsMode::Explicit, &Open<FtpSession>},
    {"ftps://", Protocol::ImplicitTls, 990, TlsMode::Implicit, &Open<FtpSession>},
    {"sftp://", Protocol::Sftp, 22, TlsMode::None, &Open<SftpSession>},
};

}  // namespace

std::span<const Scheme> Schemes() { return kSchemes; }

const Scheme& HostAddress::GetScheme() const {
  for (const Scheme& scheme : kSchemes) {
    if (scheme.protocol == protocol) return scheme;
  }
  return kSchemes[0];
}

std::string HostAddress::ShownScheme() const { return std::string(GetScheme().prefix); }

std::size_t UserInfoLength(std::string_view url) { return url.rfind('@'); }

bool EndsUrlInLine(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u == 0x7F || c == '"';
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
  const std::string_view url = text.substr(scheme + 3);
  const std::size_t length = UserInfoLength(url);
  if (length == std::string_view::npos) return {};
  const std::string_view userInfo = url.substr(0, length);
  const std::size_t colon = userInfo.find(':');
  return colon == std::string_view::npos ? std::string_view() : userInfo.substr(colon + 1);
}

HostAddress ParseHostAddress(const LoginSettings& settings) {
  HostAddress address;
  address.user = settings.user;
  address.password = settings.password;
  std::string host = settings.host;
  for (const Scheme& scheme : kSchemes) {
    if (StartsWithNoCase(host, scheme.prefix)) {
      address.protocol = scheme.protocol;
      host.erase(0, scheme.prefix.size());
      break;
    }
  }
  if (const std::size_t length = UserInfoLength(host); length != std::string::npos) {
    const std::string userInfo = host.substr(0, length);
    if (std::any_of(userInfo.begin(), userInfo.end(), EndsUrlInLine)) {
      throw RemoteError(RemoteError::Kind::Connect,
                        "the user information of the HOST= URL holds a blank, a quote or a "
                        "control character: write it percent-encoded (a blank as %20, a quote "
                        "as %22)");
    }
    const std::size_t colon = userInfo.find(':');
    address.user = DecodeUrlPart(userInfo.substr(0, colon));
    if (colon != std::string::npos) address.password = DecodeUrlPart(userInfo.substr(colon + 1));
    host.erase(0, length + 1);
  }
  host = host.substr(0, host.find('/'));
  RequireOneLine(host, "the host name");
  RequireOneLine(address.user, "the user name");
  RequireOneLine(address.password, "the password");
  if (host.empty()) throw RemoteError(RemoteError::Kind::Connect, "no host is set (HOST=)");
  if (std::count(host.begin(), host.end(), ':') > 1 && host.front() != '[') {
    host = "[" + host + "]";  // a bare IPv6 address
  }
  const Scheme& scheme = address.GetScheme();
  const bool sftp = address.protocol == Protocol::Sftp;
  // The scheme's port unless PORT= names another than FTP's (which generated scripts write); a
  // port written with the host ("name:2121", "[::1]:2121") wins over PORT=.
  address.port = settings.port == kFtpPort ? scheme.defaultPort : settings.port;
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
  return address.GetScheme().open(address, settings);
}
