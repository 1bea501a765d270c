#include "runner/FtpConnection.h"

#include <curl/curl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "runner/ScriptArgs.h"
#include "std/TrimControl.h"

namespace {

constexpr long kBufferSize = 512 * 1024;
// An FTP upload's block stays in the processor's cache from the file's read to the socket's send;
// over SFTP a larger block keeps more of libssh2's writes under way at once.
constexpr long kUploadBufferSize = 64 * 1024;
constexpr long kSftpUploadBufferSize = 2 * 1024 * 1024;

CURL* Handle(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

// The longest wait for a socket before libcurl looks at the transfer again. libcurl 7.88 starts
// the TLS handshake of a data connection before it asks for the file, and a server that answers
// the handshake only after the request (vsftpd) leaves it waiting until it looks again: a
// second, with the waits libcurl chooses itself.
constexpr int kLongestWaitMs = 5;

size_t CollectReplies(char* data, size_t size, size_t count, void* user) {
  auto* replies = static_cast<std::vector<std::string>*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  replies->push_back(std::move(line));
  return size * count;
}

// A listing, collected up to kMaxListingBytes; a larger one ends the transfer.
struct ListingSink {
  std::string text;
  bool tooLarge = false;

  static size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ListingSink*>(user);
    if (sink->text.size() + size * count > kMaxListingBytes) {
      sink->tooLarge = true;
      return 0;
    }
    sink->text.append(data, size * count);
    return size * count;
  }
};

// Percent-decoding of a URL's user or password.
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

// True for the last line of a reply ("226 Done", not "226-more follows" or a fact line).
bool IsFinalReply(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ';
}

}  // namespace

struct FtpConnection::Transfer {
  Transfer(std::FILE* f, bool textMode) : file(f), ascii(textMode) {}
  std::FILE* file;
  bool ascii;
  bool pendingCr = false;  // a CR at the end of the last block, not yet written
  bool lastWasCr = false;  // for uploads: the last byte read was a CR
  std::string buffer;      // converted upload bytes not yet handed over
  std::size_t bufferAt = 0;
  bool failed = false;

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t->ascii) return std::fwrite(data, 1, n, t->file) == n ? n : 0;
    std::string out;
    out.reserve(n + 1);
    for (size_t i = 0; i < n; ++i) {
      const char c = data[i];
      if (t->pendingCr) {
        t->pendingCr = false;
        if (c != '\n') out.push_back('\r');
      }
      if (c == '\r') {
        t->pendingCr = true;
      } else {
        out.push_back(c);
      }
    }
    return std::fwrite(out.data(), 1, out.size(), t->file) == out.size() ? n : 0;
  }

  static size_t Read(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t room = size * count;
    if (!t->ascii) {
      const size_t n = std::fread(data, 1, room, t->file);
      if (n == 0 && std::ferror(t->file)) {
        t->failed = true;
        return CURL_READFUNC_ABORT;
      }
      return n;
    }
    if (t->bufferAt >= t->buffer.size()) {
      std::string raw(room / 2 + 1, '\0');
      const size_t n = std::fread(raw.data(), 1, raw.size(), t->file);
      if (n == 0 && std::ferror(t->file)) {
        t->failed = true;
        return CURL_READFUNC_ABORT;
      }
      t->buffer.clear();
      t->bufferAt = 0;
      // libcurl itself sends each LF as CR LF in ASCII mode: a CR LF of the file goes to it as
      // the LF alone, so that it does not become CR CR LF. A CR waits for the byte after it.
      for (size_t i = 0; i < n; ++i) {
        const char c = raw[i];
        if (t->lastWasCr && c != '\n') t->buffer.push_back('\r');
        t->lastWasCr = c == '\r';
        if (c != '\r') t->buffer.push_back(c);
      }
      if (n == 0 && t->lastWasCr) {  // a CR at the very end
        t->buffer.push_back('\r');
        t->lastWasCr = false;
      }
      if (t->buffer.empty()) return n == 0 ? 0 : Read(data, size, count, user);
    }
    const size_t n = std::min(room, t->buffer.size() - t->bufferAt);
    std::memcpy(data, t->buffer.data() + t->bufferAt, n);
    t->bufferAt += n;
    return n;
  }
};

std::string EncodeUrlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

FtpConnection::FtpConnection() : m_curl(curl_easy_init()), m_multi(curl_multi_init()) {}

FtpConnection::~FtpConnection() {
  if (m_multi != nullptr) curl_multi_cleanup(Multi(m_multi));
  if (m_curl != nullptr) curl_easy_cleanup(Handle(m_curl));
}

void RequireOneLine(const std::string& text, const std::string& what) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return;
  throw FtpError(FtpError::Kind::Other,
                 what +
                     " holds a line break or a NUL byte, which would send the server a command "
                     "of its own; nothing was sent");
}

std::string FtpConnection::Url(const std::string& path, bool dir) const {
  RequireOneLine(path, "the path \"" + path + "\"");
  // "%2F" makes the path absolute; without it a URL's path is relative to the login folder.
  std::string p = path;
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  // SFTP paths are absolute as they stand.
  std::string url = m_base + (m_sftp ? "/" : "/%2F") + EncodeUrlPath(p);
  if (dir && (url.empty() || url.back() != '/')) url.push_back('/');
  return url;
}

void FtpConnection::Prepare(const std::string& url) {
  CURL* h = Handle(m_curl);
  curl_easy_reset(h);  // keeps the connection
  m_replies.clear();
  m_error[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_USERNAME, m_settings.user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, m_settings.password.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, m_settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, m_settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE,
                   m_sftp ? kSftpUploadBufferSize : kUploadBufferSize);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectReplies);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &m_replies);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
  if (m_tls) {
    // Implicit TLS (ftps://) from the first byte, or explicit (ftpes://): AUTH TLS before the
    // login, and TLS on every data connection. Certificates are always verified, against the
    // system's CAs or the CA file the environment names, as the curl tool takes it.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
      if (const char* file = std::getenv(variable); file != nullptr && *file != '\0') {
        curl_easy_setopt(h, CURLOPT_CAINFO, file);
        break;
      }
    }
    if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
      curl_easy_setopt(h, CURLOPT_CAPATH, dir);
    }
  }
  if (m_sftp) PrepareSsh(h);
  if (!m_settings.proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, m_settings.proxy.c_str());
    if (m_settings.proxyPort > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, m_settings.proxyPort);
    curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!m_settings.proxyUser.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, m_settings.proxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, m_settings.proxyPassword.c_str());
    }
  }
}

std::string FtpConnection::LastReply() const {
  for (auto it = m_replies.rbegin(); it != m_replies.rend(); ++it) {
    if (IsFinalReply(*it)) return *it;
  }
  return {};
}

int FtpConnection::RunTransfer() {
  CURLM* multi = Multi(m_multi);
  CURL* h = Handle(m_curl);
  if (multi == nullptr || h == nullptr || curl_multi_add_handle(multi, h) != CURLM_OK) {
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode result = CURLE_OK;
  for (int running = 1;;) {
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code == CURLM_OK && running != 0) {
      code = curl_multi_poll(multi, nullptr, 0, kLongestWaitMs, nullptr);
    }
    if (code != CURLM_OK) {
      std::snprintf(m_error, sizeof m_error, "%s", curl_multi_strerror(code));
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) break;
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
  }
  curl_multi_remove_handle(multi, h);
  return result;
}

void FtpConnection::Perform(const std::string& what) {
  const auto result = static_cast<CURLcode>(RunTransfer());
  if (result == CURLE_OK) return;
  std::string message = what + " failed: ";
  if (m_sftp && (m_hostKeyMatch == CURLKHMATCH_MISSING || m_hostKeyMatch == CURLKHMATCH_MISMATCH)) {
    const std::size_t colon = m_place.rfind(':');
    const std::string host = m_place.substr(0, colon);
    const std::string port = colon == std::string::npos ? "22" : m_place.substr(colon + 1);
    message += m_hostKeyMatch == CURLKHMATCH_MISSING
                   ? "the server's host key is not in " + m_knownHosts +
                         ", so it is not trusted. Check the key, then add it, for example with: "
                         "ssh-keyscan -p " +
                         port + " " + host + " >> ~/.ssh/known_hosts"
                   : "the server's host key has CHANGED since it was stored in " + m_knownHosts +
                         "; the connection is refused. If the change is expected, remove the old "
                         "key with: ssh-keygen -R '[" +
                         host + "]:" + port + "'";
    m_hostKeyMatch = -1;
    throw FtpError(FtpError::Kind::Connect, message);
  }
  const std::string reply = LastReply();
  const bool refused = !reply.empty() && reply[0] >= '4';
  // A server that refuses and hangs up (421) leaves libcurl waiting for a reply that never comes:
  // what the server said is the reason, not the wait.
  if (refused && result == CURLE_OPERATION_TIMEDOUT) {
    message += "the server replied \"" + reply + "\"";
  } else {
    message += m_error[0] != '\0' ? m_error : curl_easy_strerror(result);
    if (refused) message += " (the server replied \"" + reply + "\")";
  }
  FtpError::Kind kind = FtpError::Kind::Other;
  if (result == CURLE_LOGIN_DENIED) kind = FtpError::Kind::Login;
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT ||
      result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_FTP_WEIRD_SERVER_REPLY ||
      result == CURLE_SSL_CONNECT_ERROR || result == CURLE_PEER_FAILED_VERIFICATION ||
      result == CURLE_USE_SSL_FAILED || result == CURLE_SSL_CACERT_BADFILE) {
    kind = FtpError::Kind::Connect;
  }
  if (result == CURLE_FTP_COULDNT_USE_REST || result == CURLE_BAD_DOWNLOAD_RESUME ||
      result == CURLE_RANGE_ERROR) {
    kind = FtpError::Kind::NoResume;
  }
  const std::string code = reply.substr(0, 3);
  const bool transient =
      code == "421" || code == "425" || code == "426" ||
      ((code.empty() || code[0] != '5') &&
       (result == CURLE_COULDNT_CONNECT || result == CURLE_OPERATION_TIMEDOUT ||
        result == CURLE_RECV_ERROR || result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING ||
        result == CURLE_PARTIAL_FILE || result == CURLE_FTP_ACCEPT_FAILED ||
        result == CURLE_FTP_ACCEPT_TIMEOUT || result == CURLE_FTP_WEIRD_SERVER_REPLY));
  throw FtpError(kind, message, transient);
}

void FtpConnection::Open(const FtpSettings& settings) {
  Close();
  m_settings = settings;
  std::string host = settings.host;
  std::string scheme = "ftp://";
  m_tls = false;
  // ftpes:// is explicit TLS: libcurl speaks it on an ftp:// URL.
  m_sftp = false;
  for (const auto& [prefix, url, tls] :
       {std::tuple{"ftp://", "ftp://", false}, std::tuple{"ftps://", "ftps://", true},
        std::tuple{"ftpes://", "ftp://", true}, std::tuple{"sftp://", "sftp://", false}}) {
    if (StartsWithNoCase(host, prefix)) {
      scheme = url;
      m_tls = tls;
      m_sftp = std::string_view(url) == "sftp://";
      host.erase(0, std::strlen(prefix));
    }
  }
  host = host.substr(0, host.find('/'));
  // A URL's user information wins over USER= and PASSWORD=.
  if (const std::size_t at = host.rfind('@'); at != std::string::npos) {
    const std::string userInfo = host.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    m_settings.user = DecodeUrlPart(userInfo.substr(0, colon));
    if (colon != std::string::npos) m_settings.password = DecodeUrlPart(userInfo.substr(colon + 1));
    host.erase(0, at + 1);
  }
  RequireOneLine(host, "the host name");
  RequireOneLine(m_settings.user, "the user name");
  RequireOneLine(m_settings.password, "the password");
  if (host.empty()) throw FtpError(FtpError::Kind::Connect, "no host is set (HOST=)");
  if (std::count(host.begin(), host.end(), ':') > 1 && host.front() != '[') {
    host = "[" + host + "]";  // a bare IPv6 address
  }
  // A port written with the host ("name:2121", "[::1]:2121") wins over PORT=.
  const std::size_t bracket = host.rfind(']');
  const bool hasPort =
      host.find(':', bracket == std::string::npos ? 0 : bracket) != std::string::npos;
  // SSH's port unless PORT= names another than FTP's.
  const long port = m_sftp && settings.port == 21 ? 22 : settings.port;
  if (m_sftp && m_settings.user == "anonymous") {
    if (const passwd* me = getpwuid(getuid())) m_settings.user = me->pw_name;  // as ssh does
  }
  const std::string place = host + (hasPort ? "" : ":" + std::to_string(port));
  m_base = scheme + place;
  m_place = place;
  m_hostKeyMatch = -1;
  Prepare(m_base + "/");
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  // Named as the script wrote it: ftpes:// is an ftp:// URL to libcurl.
  Perform("connecting to " + (m_tls && scheme == "ftp://" ? "ftpes://" : scheme) + place);
  const char* entry = nullptr;
  curl_easy_getinfo(Handle(m_curl), CURLINFO_FTP_ENTRY_PATH, &entry);
  m_home = entry != nullptr && *entry != '\0' ? entry : "/";
  m_open = true;
  m_mlsd = !m_sftp;
}

void FtpConnection::Close() {
  if (!m_open) return;
  m_open = false;
  // Fresh handles drop the connection (the old ones say QUIT as they go).
  curl_multi_cleanup(Multi(m_multi));
  curl_easy_cleanup(Handle(m_curl));
  m_curl = curl_easy_init();
  m_multi = curl_multi_init();
}

std::string FtpConnection::Command(const std::string& command, bool mayFail) {
  RequireOneLine(command, "the command \"" + command + "\"");
  if (m_sftp) return SftpCommand(command, mayFail);
  PerformQuote(command, mayFail);
  return LastReply();
}

void FtpConnection::PerformQuote(const std::string& command, bool mayFail) {
  Prepare(m_base + "/");
  // A leading "*" has libcurl go on when the server refuses.
  curl_slist* list = curl_slist_append(nullptr, ((mayFail ? "*" : "") + command).c_str());
  curl_easy_setopt(Handle(m_curl), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(Handle(m_curl), CURLOPT_POSTQUOTE, list);
  try {
    Perform(command);
  } catch (...) {
    curl_slist_free_all(list);
    throw;
  }
  curl_slist_free_all(list);
}

void FtpConnection::Download(const std::string& path, std::FILE* out, std::int64_t offset,
                             bool ascii) {
  if (m_sftp && ascii) {
    throw FtpError(FtpError::Kind::Other,
                   "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  Prepare(Url(path, false));
  Transfer t(out, ascii);
  CURL* h = Handle(m_curl);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (ascii) curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
  if (offset > 0) curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  Perform("downloading " + path);
  if (t.pendingCr) std::fputc('\r', out);
}

void FtpConnection::Upload(const std::string& path, std::FILE* in, bool append, bool ascii) {
  if (m_sftp && ascii) {
    throw FtpError(FtpError::Kind::Other,
                   "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  Prepare(Url(path, false));
  Transfer t(in, ascii);
  CURL* h = Handle(m_curl);
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::Read);
  curl_easy_setopt(h, CURLOPT_READDATA, &t);
  if (append) curl_easy_setopt(h, CURLOPT_APPEND, 1L);
  if (ascii) curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
  Perform("uploading " + path);
  if (t.failed) throw FtpError(FtpError::Kind::Other, "reading the local file failed");
}

std::string FtpConnection::ListText(const std::string& dir, const char* verb) {
  Prepare(Url(dir, true));
  ListingSink sink;
  if (verb != nullptr) curl_easy_setopt(Handle(m_curl), CURLOPT_CUSTOMREQUEST, verb);
  curl_easy_setopt(Handle(m_curl), CURLOPT_WRITEFUNCTION, &ListingSink::Collect);
  curl_easy_setopt(Handle(m_curl), CURLOPT_WRITEDATA, &sink);
  try {
    Perform("listing " + dir);
  } catch (const FtpError&) {
    if (!sink.tooLarge) throw;
    throw FtpError(FtpError::Kind::Other, "the listing of " + dir + " is larger than " +
                                              std::to_string(kMaxListingBytes >> 20) +
                                              " MB; it was not read");
  }
  return std::move(sink.text);
}

std::vector<RemoteEntry> FtpConnection::List(const std::string& dir) {
  if (m_mlsd) {
    try {
      return ParseMlsd(ListText(dir, "MLSD"));
    } catch (const FtpError&) {
      const std::string reply = LastReply();
      if (reply.rfind("500", 0) != 0 && reply.rfind("502", 0) != 0) throw;
      m_mlsd = false;  // the server knows no MLSD: fall back to LIST
    }
  }
  return ParseUnixList(ListText(dir, nullptr));
}

std::optional<RemoteEntry> FtpConnection::Stat(const std::string& path) {
  if (m_sftp) return SftpStat(path);
  const std::string reply = Command("MLST " + path, true);
  if (reply.rfind("250", 0) == 0) {
    for (const std::string& line : m_replies) {
      if (!line.empty() && line.front() == ' ') {
        if (std::optional<RemoteEntry> e = ParseMlsdLine(line)) return e;
      }
    }
  }
  if (reply.rfind("550", 0) == 0) return std::nullopt;
  // No MLST: a file answers SIZE (not in ASCII mode on some servers) or MDTM, a folder CWD.
  const std::string size = Command("SIZE " + path, true);
  const std::string time = Command("MDTM " + path, true);
  if (size.rfind("213 ", 0) == 0 || time.rfind("213 ", 0) == 0) {
    RemoteEntry file{path, false};
    if (size.rfind("213 ", 0) == 0) file.size = ParseSize(size.substr(4));
    if (time.rfind("213 ", 0) == 0) file.mtime = ParseFtpTime(time.substr(4));
    return file;
  }
  if (Command("CWD " + path, true).rfind("250", 0) == 0) return RemoteEntry{path, true};
  return std::nullopt;
}

void FtpConnection::SetModified(const std::string& path, std::int64_t seconds) {
  if (m_sftp) return;  // libcurl's SFTP cannot set a time: the server keeps the upload's
  const std::string time = FormatFtpTime(seconds);
  if (time.empty()) return;
  // MFMT where the server has it; else the SITE UTIME that some servers offer, or the MDTM with
  // a time that vsftpd takes. A server with none keeps the upload's own time, which MDTM reports.
  if (Command("MFMT " + time + " " + path, true).rfind("213", 0) == 0) return;
  if (Command("SITE UTIME " + path + " " + time + " " + time + " " + time + " UTC", true)
          .rfind("2", 0) == 0) {
    return;
  }
  Command("MDTM " + time + " " + path, true);  // vsftpd's way of setting a time
}

namespace {

// The user's SSH folder: $HOME/.ssh.
std::string SshFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* me = getpwuid(getuid());
    home = me != nullptr ? me->pw_dir : "";
  }
  return std::string(home) + "/.ssh";
}

// Accepts a host key only when known_hosts holds it; remembers how the check went.
int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void* user) {
  *static_cast<int*>(user) = static_cast<int>(match);
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// A path in an SFTP quote command, in double quotes.
std::string QuotedPath(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

void FtpConnection::PrepareSsh(CURL* h) {
  const std::string ssh = SshFolder();
  m_knownHosts = ssh + "/known_hosts";
  curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, m_knownHosts.c_str());
  curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, &CheckHostKey);
  curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &m_hostKeyMatch);
  if (!m_settings.password.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    return;
  }
  // The agent, then the first of the default keys.
  curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES,
                   static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT));
  m_privateKey.clear();
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const std::string key = ssh + "/" + name;
    if (::access(key.c_str(), R_OK) == 0) {
      m_privateKey = key;
      break;
    }
  }
  if (!m_privateKey.empty()) {
    curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, m_privateKey.c_str());
    m_publicKey = m_privateKey + ".pub";
    if (::access(m_publicKey.c_str(), R_OK) == 0) {
      curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, m_publicKey.c_str());
    }
  }
}

std::string FtpConnection::SftpCommand(const std::string& command, bool mayFail) {
  // The FTP commands the runner sends, in SFTP's words.
  const std::size_t blank = command.find(' ');
  const std::string verb = command.substr(0, blank);
  const std::string rest = blank == std::string::npos ? std::string() : command.substr(blank + 1);
  std::string sftp;
  if (verb == "MKD") {
    sftp = "mkdir " + QuotedPath(rest);
  } else if (verb == "RMD") {
    sftp = "rmdir " + QuotedPath(rest);
  } else if (verb == "DELE") {
    sftp = "rm " + QuotedPath(rest);
  } else if (verb == "RNFR") {
    m_renameFrom = rest;
    return "350 ready to rename " + rest;
  } else if (verb == "RNTO") {
    sftp = "rename " + QuotedPath(m_renameFrom) + " " + QuotedPath(rest);
  } else if (command.rfind("SITE CHMOD ", 0) == 0) {
    const std::string args = command.substr(11);
    const std::size_t space = args.find(' ');
    sftp = "chmod " + args.substr(0, space) + " " +
           QuotedPath(space == std::string::npos ? std::string() : args.substr(space + 1));
  } else if (verb == "CWD") {
    if (!SftpStat(rest).has_value()) {
      if (mayFail) return "550 no such folder";
      throw FtpError(FtpError::Kind::Other, "there is no folder " + rest);
    }
    return "250 " + rest;
  } else {
    throw FtpError(FtpError::Kind::Other, "\"" + command +
                                              "\" is a command of FTP servers; an SFTP server has "
                                              "no such command");
  }
  PerformQuote(sftp, mayFail);
  return "200 " + sftp;
}

std::optional<RemoteEntry> FtpConnection::SftpStat(const std::string& path) {
  // The entry in its folder's listing; the root is a folder.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return RemoteEntry{"/", true};
  const std::size_t slash = p.rfind('/');
  const std::string dir = slash == std::string::npos || slash == 0 ? "/" : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  std::vector<RemoteEntry> entries;
  try {
    entries = List(dir);
  } catch (const FtpError&) {
    return std::nullopt;  // no such folder, so no such entry
  }
  for (RemoteEntry& e : entries) {
    if (e.name == name) {
      e.name = p;
      return e;
    }
  }
  return std::nullopt;
}
