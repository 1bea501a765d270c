#include "runner/CurlHandle.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "runner/StopSignal.h"

namespace {

constexpr long kBufferSize = 512 * 1024;

// The longest wait for a socket before libcurl looks at the transfer again. libcurl 7.88 starts
// the TLS handshake of a data connection before it asks for the file, and a server that answers
// the handshake only after the request (vsftpd) leaves it waiting until it looks again: a
// second, with the waits libcurl chooses itself.
constexpr int kLongestWaitMs = 5;

// How long a dropped upload's connections are read for the server's last reply, and how much of
// it is read.
constexpr auto kLeftReplyWait = std::chrono::milliseconds(500);
constexpr std::size_t kLeftReplyBytes = 4096;

}  // namespace

CurlHandle::CurlHandle() : m_easy(curl_easy_init()), m_multi(curl_multi_init()) {
  MarkSocketsCloseOnExec();
}

CurlHandle::~CurlHandle() {
  if (m_multi != nullptr) curl_multi_cleanup(m_multi);
  if (m_easy != nullptr) curl_easy_cleanup(m_easy);
  for (const int fd : m_closed) ::close(fd);
}

int CurlHandle::CloseSocket(void* user, curl_socket_t fd) {
  auto* self = static_cast<CurlHandle*>(user);
  // An upload that fails closes its connections before the server's reply to it is read: a copy
  // of each stays open until Run has read what is left on it.
  if (self->m_running && self->m_source != nullptr && self->m_closed.size() < 8) {
    // The server still sees the end of the connection (an upload's data ends with it).
    ::shutdown(fd, SHUT_WR);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy >= 0) self->m_closed.push_back(copy);
  }
  return ::close(fd);
}

void CurlHandle::ReadLeftReplies() {
  const auto end = std::chrono::steady_clock::now() + kLeftReplyWait;
  for (const int fd : m_closed) {
    // Only a control connection speaks in reply lines: an upload's data connection brings
    // nothing, and a TLS connection's bytes are records, which never begin with a digit.
    std::string text;
    while (text.size() < kLeftReplyBytes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd wait{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[1024];
      const ssize_t got =
          ::recv(fd, buffer, std::min(sizeof buffer, kLeftReplyBytes - text.size()), MSG_DONTWAIT);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
      if (!std::isdigit(static_cast<unsigned char>(text[0]))) break;
      // Up to a final reply line.
      bool final = false;
      for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos;
           start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsFinalReply(line)) final = true;
      }
      if (final) break;
    }
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) continue;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      CollectReply(text.data() + start, 1, nl - start + 1, &m_replies);
    }
  }
}

size_t CurlHandle::CollectReply(char* data, size_t size, size_t count, void* user) {
  auto* replies = static_cast<std::vector<std::string>*>(user);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  replies->push_back(std::move(line));
  return size * count;
}

size_t CurlHandle::WriteToSink(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlHandle*>(user);
  try {
    self->m_moved = true;
    self->m_lastMoved = std::chrono::steady_clock::now();
    self->m_sink->Write(data, size * count);
    return size * count;
  } catch (...) {
    self->m_caught = std::current_exception();
    return 0;
  }
}

size_t CurlHandle::ReadFromSource(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlHandle*>(user);
  try {
    self->m_moved = true;
    self->m_lastMoved = std::chrono::steady_clock::now();
    const std::size_t n = self->m_source->Read(data, size * count);
    if (n == 0) self->m_sourceEnded = true;
    return n;
  } catch (...) {
    self->m_caught = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

void MarkSocketsCloseOnExec() {
  std::error_code ec;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(e.path().filename().c_str());
    struct stat st {};
    if (fd <= STDERR_FILENO || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

int MarkCloseOnExec(void*, curl_socket_t socket, curlsocktype) {
  ::fcntl(socket, F_SETFD, FD_CLOEXEC);
  return CURL_SOCKOPT_OK;
}

void CurlHandle::Prepare(const std::string& url, const LoginSettings& settings, long uploadBuffer) {
  CURL* h = m_easy;
  curl_easy_reset(h);  // keeps the connection
  m_replies.clear();
  m_error[0] = '\0';
  m_sink = nullptr;
  m_source = nullptr;
  m_caught = nullptr;
  m_moved = false;
  m_sourceEnded = false;
  m_stallLimit = std::chrono::seconds(settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_USERNAME, settings.user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, settings.password.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &MarkCloseOnExec);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, settings.timeoutSeconds);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kBufferSize);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, uploadBuffer);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectReply);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &m_replies);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, this);
  SetProxy(h, settings);
}

void SetProxy(CURL* h, const LoginSettings& settings) {
  if (settings.proxy.empty()) return;
  curl_easy_setopt(h, CURLOPT_PROXY, settings.proxy.c_str());
  if (settings.proxyPort > 0) curl_easy_setopt(h, CURLOPT_PROXYPORT, settings.proxyPort);
  curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (!settings.proxyUser.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, settings.proxyPassword.c_str());
  }
}

void CurlHandle::SetSink(DataSink& sink) {
  m_sink = &sink;
  curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &WriteToSink);
  curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
}

void CurlHandle::SetSource(DataSource& source) {
  m_source = &source;
  curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &ReadFromSource);
  curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
}

CURLcode CurlHandle::Run() {
  if (m_multi == nullptr || m_easy == nullptr ||
      curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
    return CURLE_OUT_OF_MEMORY;
  }
  CURLcode result = CURLE_OK;
  bool stalled = false;
  m_running = true;
  for (int running = 1;;) {
    CURLMcode code = curl_multi_perform(m_multi, &running);
    // A step that libcurl readied in one call it may take only in the next, without a socket to
    // wait for or a timer that says so: after an FTP server's answer to EPSV it waits for the
    // control connection, where nothing comes, before it connects to the data port. Called again
    // at once it takes the step, and a file costs no wait for nothing (the longest wait below).
    if (code == CURLM_OK && running != 0) code = curl_multi_perform(m_multi, &running);
    if (code == CURLM_OK && running != 0) {
      code = curl_multi_poll(m_multi, nullptr, 0, kLongestWaitMs, nullptr);
    }
    if (code != CURLM_OK) {
      std::snprintf(m_error, sizeof m_error, "%s", curl_multi_strerror(code));
      result = CURLE_OUT_OF_MEMORY;
      break;
    }
    if (running == 0) break;
    if (StopSignal() != 0) break;  // a stalled transfer ends too, not only one that moves
    if (m_moved && !m_sourceEnded &&
        std::chrono::steady_clock::now() - m_lastMoved > m_stallLimit) {
      std::snprintf(m_error, sizeof m_error, "no byte moved for %lld seconds (TIMEOUT)",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::seconds>(m_stallLimit).count()));
      stalled = true;
      break;
    }
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == m_easy) {
      result = message->data.result;
    }
  }
  if (stalled) result = CURLE_OPERATION_TIMEDOUT;
  // Told only while the handle is in the multi handle, whose cache keeps the connection.
  curl_socket_t socket = CURL_SOCKET_BAD;
  m_lastSocket = result == CURLE_OK &&
                         curl_easy_getinfo(m_easy, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
                         socket != CURL_SOCKET_BAD
                     ? static_cast<int>(socket)
                     : -1;
  curl_multi_remove_handle(m_multi, m_easy);
  m_running = false;
  // A dropped connection's last words are read; after a timeout there are none to wait for.
  if (result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR ||
      result == CURLE_ABORTED_BY_CALLBACK || result == CURLE_UPLOAD_FAILED ||
      result == CURLE_PARTIAL_FILE) {
    if (StopSignal() == 0) ReadLeftReplies();
  }
  for (const int fd : m_closed) ::close(fd);
  m_closed.clear();
  ThrowIfStopped();
  if (m_caught) {
    std::exception_ptr caught = m_caught;
    m_caught = nullptr;
    std::rethrow_exception(caught);
  }
  return result;
}

std::string CurlHandle::LastReply() const {
  for (auto it = m_replies.rbegin(); it != m_replies.rend(); ++it) {
    if (IsFinalReply(*it)) return *it;
  }
  return {};
}

std::string CurlHandle::ErrorText(CURLcode result) const {
  return m_error[0] != '\0' ? m_error : curl_easy_strerror(result);
}

namespace {

bool RefusedDataConnection(const std::string& reply) {
  return reply.rfind("425", 0) == 0 || reply.rfind("522", 0) == 0;
}

}  // namespace

RemoteError CurlHandle::Failure(const std::string& what, CURLcode result) const {
  std::string message = what + " failed: ";
  const std::string reply = LastReply();
  const bool refused = !reply.empty() && reply[0] >= '4';
  const std::string code = reply.substr(0, 3);
  // The server's disk or the account's quota is full: trying again fills it again. 451 to an
  // upload is a server that could not write the file (vsftpd's "Failure writing to local file").
  const bool full = code == "452" || code == "552" || (code == "451" && m_source != nullptr);
  // A server that refuses and hangs up (421) leaves libcurl waiting for a reply that never comes:
  // what the server said is the reason, not the wait.
  if (refused && result == CURLE_OPERATION_TIMEDOUT) {
    message += "the server replied \"" + reply + "\"";
  } else {
    message += ErrorText(result);
    if (refused) message += " (the server replied \"" + reply + "\")";
  }
  // A certificate refused says what to do about it, as a refused host key does.
  if (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) {
    message +=
        ". If the server's certificate is one you trust, name the file of its certificate "
        "authority in SSL_CERT_FILE (or a folder of them in SSL_CERT_DIR); if the name in "
        "HOST= is not the one the certificate was issued for, use that name";
  }
  // A data connection refused is named as what it was.
  if (RefusedDataConnection(reply)) {
    message += "; the server refused the data connection";
  }
  RemoteError::Kind kind = RemoteError::Kind::Other;
  if (result == CURLE_LOGIN_DENIED) kind = RemoteError::Kind::Login;
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT ||
      result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_FTP_WEIRD_SERVER_REPLY ||
      result == CURLE_SSL_CONNECT_ERROR || result == CURLE_PEER_FAILED_VERIFICATION ||
      result == CURLE_USE_SSL_FAILED || result == CURLE_SSL_CACERT_BADFILE) {
    kind = RemoteError::Kind::Connect;
  }
  if (result == CURLE_FTP_COULDNT_USE_REST || result == CURLE_BAD_DOWNLOAD_RESUME ||
      result == CURLE_RANGE_ERROR) {
    kind = RemoteError::Kind::NoResume;
  }
  if (full) message += "; the server cannot store the file (a full disk or quota): not tried again";
  // A dropped or stalled connection is passing whatever the server said before it (vsftpd's
  // "500 OOPS" as its session dies): a refusal of the request itself is a code of its own
  // (CURLE_LOGIN_DENIED, CURLE_REMOTE_FILE_NOT_FOUND...), not a lost connection.
  const bool timedOut = result == CURLE_OPERATION_TIMEDOUT || result == CURLE_FTP_ACCEPT_TIMEOUT;
  const bool dropped = timedOut || result == CURLE_COULDNT_CONNECT || result == CURLE_RECV_ERROR ||
                       result == CURLE_SEND_ERROR || result == CURLE_GOT_NOTHING ||
                       result == CURLE_PARTIAL_FILE || result == CURLE_FTP_ACCEPT_FAILED ||
                       result == CURLE_FTP_WEIRD_SERVER_REPLY;
  const bool transient =
      !full && (code == "421" || code == "425" || code == "426" || code == "522" || dropped);
  return RemoteError(kind, message, transient, timedOut && !refused);
}

bool IsFinalReply(const std::string& line) {
  return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == ' ';
}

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

void RequireOneLine(const std::string& text, const std::string& what) {
  if (text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return;
  throw RemoteError(RemoteError::Kind::Other,
                    what +
                        " holds a line break or a NUL byte, which would send the server a "
                        "command of its own; nothing was sent");
}

void RequireOnePath(const std::string& path) { RequireOneLine(path, "the path \"" + path + "\""); }

std::string CurlHandle::EntryPath() const {
  const char* entry = nullptr;
  curl_easy_getinfo(m_easy, CURLINFO_FTP_ENTRY_PATH, &entry);
  return entry != nullptr && *entry != '\0' ? entry : "/";
}

void ListingSink::Write(const char* data, std::size_t size) {
  if (text.size() + size > kMaxListingBytes) throw TooLarge{};
  text.append(data, size);
}

RemoteError ListingSink::Refused(const std::string& dir) {
  return RemoteError(RemoteError::Kind::Other, "the listing of " + dir + " is larger than " +
                                                   std::to_string(kMaxListingBytes >> 20) +
                                                   " MB; it was not read");
}

std::string SessionUrl(const std::string& base, std::string_view root, const std::string& path,
                       bool dir) {
  RequireOnePath(path);
  std::string_view p = path;
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  std::string url = base + std::string(root) + EncodeUrlPath(std::string(p));
  if (dir && url.back() != '/') url.push_back('/');
  return url;
}
