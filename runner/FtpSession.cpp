#include "runner/FtpSession.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>

#include "runner/CommandsAhead.h"
#include "runner/LineEnds.h"

namespace {

// An FTP upload's block stays in the processor's cache from the file's read to the socket's send.
constexpr long kUploadBufferSize = 64 * 1024;

bool Starts(const std::string& reply, const char* code) { return reply.rfind(code, 0) == 0; }

// A reply that says the server has no such command (or not with these arguments), as opposed
// to one that refuses it for this file.
bool NotImplemented(const std::string& reply) {
  return Starts(reply, "500") || Starts(reply, "501") || Starts(reply, "502") ||
         Starts(reply, "504");
}

// At least and at most TLS 1.2 (libcurl writes the highest version 16 bits up).
const long kTls12AtMost =
    static_cast<long>(CURL_SSLVERSION_TLSv1_2) | (static_cast<long>(CURL_SSLVERSION_TLSv1_2) << 16);

// Servers that require a data connection to resume the control connection's TLS session
// (vsftpd's and proftpd's defaults) refuse one that resumes another. Under TLS 1.3 a server sends
// session tickets on every connection, data connections too, and this libcurl keeps the newest
// ticket for the host: after the first transfer the next data connection would resume the last
// data connection's session. So a data connection's tickets are not kept, and every data
// connection resumes the control connection's session. The TLS context is that of a data
// connection when the handle already has a TLS connection in use: the control connection.
CURLcode KeepControlSession(CURL* h, void* context, void*) {
  curl_tlssessioninfo* inUse = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_TLS_SSL_PTR, &inUse) == CURLE_OK && inUse != nullptr &&
      inUse->backend == CURLSSLBACKEND_OPENSSL && inUse->internals != nullptr) {
    SSL_CTX_set_session_cache_mode(static_cast<SSL_CTX*>(context), SSL_SESS_CACHE_OFF);
  }
  return CURLE_OK;
}

// Whether libcurl may reach an ftp:// URL through a proxy of the environment's (ftp_proxy,
// all_proxy, as libcurl reads them), PROXY= being empty: the connection it keeps is then the
// proxy's, which may speak HTTP or TLS to it.
bool EnvironmentProxy() {
  for (const char* variable : {"ftp_proxy", "FTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

std::string FtpSession::SchemeHint(TlsMode tls, CURLcode result) const {
  // A client that begins TLS at once meets a server's plain greeting, which OpenSSL reads as a
  // record of a version it does not know.
  if (result == CURLE_SSL_CONNECT_ERROR &&
      m_curl.ErrorText(result).find("wrong version number") != std::string::npos) {
    return tls == TlsMode::Implicit
               ? ". The server greets in plain text here: for TLS after the greeting (AUTH TLS), "
                 "write ftpes://"
               : ". The server answered in plain text where TLS was asked for: for TLS from the "
                 "first byte (implicit TLS, usually port 990), write ftps://";
  }
  // A server of implicit TLS waits for the client's TLS, and the client for its greeting.
  if (result == CURLE_OPERATION_TIMEDOUT && tls != TlsMode::Implicit && m_curl.Replies().empty()) {
    return ". The server sent no greeting, as a server of implicit TLS waits for the client to "
           "begin TLS: if it is one (usually port 990), write ftps://";
  }
  return {};
}

FtpSession::FtpSession(const HostAddress& address, const LoginSettings& settings)
    : m_login(settings) {
  m_login.user = address.user;
  m_login.password = address.password;
  const TlsMode tls = address.GetScheme().tls;
  m_tls = tls != TlsMode::None;
  // Commands go ahead on the control connection only where it is the server's own, in plain text.
  m_sendAhead = !m_tls && m_login.proxy.empty() && !EnvironmentProxy();
  // Explicit TLS is an ftp:// URL to libcurl, which says AUTH TLS before the login.
  m_base = std::string(tls == TlsMode::Implicit ? "ftps://" : "ftp://") + address.place;
  Prepare(m_base + "/");
  curl_easy_setopt(m_curl.Easy(), CURLOPT_NOBODY, 1L);
  if (const CURLcode result = m_curl.Run(); result != CURLE_OK) {
    const RemoteError failure =
        m_curl.Failure("connecting to " + address.ShownScheme() + address.place, result);
    throw RemoteError(failure.GetKind(), failure.what() + SchemeHint(tls, result),
                      failure.Transient());
  }
  m_home = m_curl.EntryPath();
}

std::string FtpSession::Url(const std::string& path, bool dir) const {
  // "%2F" makes the path absolute; without it a URL's path is relative to the login folder.
  return SessionUrl(m_base, "/%2F", path, dir);
}

void FtpSession::Prepare(const std::string& url) {
  m_curl.Prepare(url, m_login, kUploadBufferSize);
  CURL* h = m_curl.Easy();
  curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  if (!m_tls) return;
  // TLS on the control and every data connection. Certificates are always verified, against the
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
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &KeepControlSession);
  if (m_tls12) {
    curl_easy_setopt(h, CURLOPT_SSLVERSION, kTls12AtMost);
  }
}

namespace {

// Whether the server refused a data connection because it did not resume the control
// connection's TLS session: vsftpd's "522 SSL connection failed: session reuse required",
// proftpd's "425 Unable to build data connection: Operation not permitted".
bool RefusedForSessionReuse(const std::vector<std::string>& replies) {
  for (const std::string& reply : replies) {
    if ((reply.rfind("522", 0) == 0 && reply.find("reuse") != std::string::npos) ||
        (reply.rfind("425", 0) == 0 &&
         reply.find("Operation not permitted") != std::string::npos)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void FtpSession::Perform(const std::string& what) {
  CURLcode result = m_curl.Run();
  // Data connections resume the control connection's TLS session (KeepControlSession). Should a
  // server that requires session reuse refuse a data connection all the same, the session goes
  // on over a new connection at TLS 1.2 at most, where one session serves both, and the refused
  // operation runs again, once, when it can start over (nothing downloaded yet, an upload's file
  // read again from its start); a server that speaks TLS 1.3 alone refuses the new connection.
  // A download whose data connection the server dropped before a byte came is the same refusal
  // where libcurl did not wait for the reply that says so.
  const bool refused = RefusedForSessionReuse(m_curl.Replies()) ||
                       (result == CURLE_PARTIAL_FILE && !m_curl.MovedData());
  if (result != CURLE_OK && m_tls && !m_tls12 && refused && m_curl.RestartData()) {
    m_tls12 = true;
    m_note =
        "the server refused a data connection that did not resume the control connection's TLS "
        "session (as it can under TLS 1.3 here): the session goes on over a new connection at "
        "TLS 1.2";
    CURL* h = m_curl.Easy();
    curl_easy_setopt(h, CURLOPT_SSLVERSION, kTls12AtMost);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    result = m_curl.Run();
  }
  if (result != CURLE_OK) throw m_curl.Failure(what, result);
}

std::string FtpSession::Commands(const std::vector<std::string>& commands, bool mayFail) {
  Prepare(m_base + "/");
  // Owned here until the commands have run, whichever of them turns out to be refused; the
  // handle forgets it at its next Prepare.
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> list(nullptr, &curl_slist_free_all);
  for (const std::string& command : commands) {
    RequireOneLine(command, "the command \"" + command + "\"");
    // A leading "*" has libcurl go on when the server refuses.
    curl_slist* longer = curl_slist_append(list.get(), ((mayFail ? "*" : "") + command).c_str());
    if (longer == nullptr) throw std::bad_alloc();  // the list so far is still the owner's
    static_cast<void>(list.release());              // the same list, one longer
    list.reset(longer);
  }
  curl_easy_setopt(m_curl.Easy(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(m_curl.Easy(), CURLOPT_POSTQUOTE, list.get());
  Perform(commands.back());
  return m_curl.LastReply();
}

std::string FtpSession::Command(const std::string& command, bool mayFail) {
  return Commands({command}, mayFail);
}

void FtpSession::Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                          std::int64_t checkedSize) {
  Prepare(Url(path, false));
  AsciiDownloadSink text(out);
  m_curl.SetSink(ascii ? static_cast<DataSink&>(text) : out);
  CURL* h = m_curl.Easy();
  if (ascii) curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
  // Where the caller checks the size, libcurl need not ask for it (SIZE): a round trip fewer for
  // each file of a tree. Not under TLS, where a data connection dropped before its first byte
  // tells a refused session reuse only against the size libcurl knows, nor when continuing.
  if (checkedSize >= 0 && !m_tls && offset == 0)
    curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  if (offset > 0) curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
  Perform("downloading " + path);
  if (ascii) text.Finish();
}

void FtpSession::Upload(const std::string& path, DataSource& in, bool append, bool ascii) {
  Prepare(Url(path, false));
  AsciiUploadSource text(in);
  m_curl.SetSource(ascii ? static_cast<DataSource&>(text) : in);
  CURL* h = m_curl.Easy();
  if (append) curl_easy_setopt(h, CURLOPT_APPEND, 1L);
  if (ascii) curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 1L);
  Perform("uploading " + path);
}

std::string FtpSession::ListText(const std::string& dir, const char* verb) {
  Prepare(Url(dir, true));
  ListingSink sink;
  if (verb != nullptr) curl_easy_setopt(m_curl.Easy(), CURLOPT_CUSTOMREQUEST, verb);
  m_curl.SetSink(sink);
  try {
    Perform("listing " + dir);
  } catch (const ListingSink::TooLarge&) {
    throw ListingSink::Refused(dir);
  }
  return std::move(sink.text);
}

std::vector<RemoteEntry> FtpSession::List(const std::string& dir) {
  if (m_mlsd) {
    try {
      return ParseMlsd(ListText(dir, "MLSD"));
    } catch (const RemoteError&) {
      const std::string reply = m_curl.LastReply();
      if (!Starts(reply, "500") && !Starts(reply, "502")) throw;
      m_mlsd = false;  // the server knows no MLSD: fall back to LIST
    }
  }
  return ParseUnixList(ListText(dir, nullptr));
}

bool FtpSession::StatByMlst(const std::string& path, std::optional<RemoteEntry>& entry) {
  // A server without MLST (vsftpd) is not asked again in the session: every SEND and every
  // REMOTE-CD looks its path up, and would pay a refused round trip for it.
  if (!m_mlst) return false;
  const std::string reply = Command("MLST " + path, true);
  if (NotImplemented(reply)) m_mlst = false;
  if (Starts(reply, "550")) {
    entry.reset();
    return true;
  }
  if (!Starts(reply, "250")) return false;
  for (const std::string& line : m_curl.Replies()) {
    if (line.empty() || line.front() != ' ') continue;
    std::optional<RemoteEntry> e = ParseMlsdLine(line);
    // A link's own facts are not what it points to: the other commands tell that.
    if (!e || e->isLink) return false;
    entry = std::move(e);
    return true;
  }
  return false;
}

std::optional<RemoteEntry> FtpSession::Stat(const std::string& path) {
  std::optional<RemoteEntry> entry;
  if (StatByMlst(path, entry)) return entry;
  return StatByCommands(path);
}

bool FtpSession::IsFolder(const std::string& path) {
  // Without MLST a CWD into the path tells in one round trip; SIZE and MDTM only tell files.
  std::optional<RemoteEntry> entry;
  if (StatByMlst(path, entry)) return entry && entry->isDir;
  return Starts(Command("CWD " + path, true), "250");
}

std::optional<RemoteEntry> FtpSession::StatByCommands(const std::string& path) {
  // A file answers SIZE (not in ASCII mode on some servers) or MDTM, a folder CWD.
  const std::string size = Command("SIZE " + path, true);
  const std::string time = Command("MDTM " + path, true);
  if (Starts(size, "213 ") || Starts(time, "213 ")) {
    RemoteEntry file{path, false};
    if (Starts(size, "213 ")) file.size = ParseSize(size.substr(4));
    if (Starts(time, "213 ")) file.mtime = ParseFtpTime(time.substr(4));
    return file;
  }
  if (Starts(Command("CWD " + path, true), "250")) return RemoteEntry{path, true};
  return std::nullopt;
}

std::string FtpSession::MakeFolder(const std::string& path) { return Command("MKD " + path); }

std::string FtpSession::Remove(const std::string& path) { return Command("DELE " + path); }

std::string FtpSession::Rename(const std::string& from, const std::string& to) {
  return Commands({"RNFR " + from, "RNTO " + to}, false);
}

std::string FtpSession::Chmod(const std::string& path, const std::string& mode) {
  return Command("SITE CHMOD " + mode + " " + path);
}

std::string FtpSession::Quote(const std::string& command) { return Command(command); }

std::string FtpSession::TimeCommandText(TimeCommand command, const std::string& path,
                                        const std::string& time) {
  switch (command) {
    case TimeCommand::Mfmt:
      return "MFMT " + time + " " + path;
    case TimeCommand::SiteUtime:
      return "SITE UTIME " + path + " " + time + " " + time + " " + time + " UTC";
    case TimeCommand::Mdtm:
      return "MDTM " + time + " " + path;
  }
  return {};
}

bool FtpSession::TimeTaken(TimeCommand command, const std::string& reply) {
  switch (command) {
    case TimeCommand::Mfmt:
      m_noMfmt = NotImplemented(reply);
      return Starts(reply, "213");
    case TimeCommand::SiteUtime:
      m_noSiteUtime = NotImplemented(reply);
      return Starts(reply, "2");
    case TimeCommand::Mdtm:
      return Starts(reply, "213");
  }
  return false;
}

void FtpSession::SetModified(const std::string& path, std::int64_t seconds) {
  const std::string time = FormatFtpTime(seconds);
  if (time.empty()) return;
  // MFMT where the server has it; else the SITE UTIME that some servers offer, or the MDTM with
  // a time that vsftpd takes. A server with none keeps the upload's own time, which MDTM reports.
  // The way that worked last is tried first, and a command the server does not know is not tried
  // again in the session: a tree of small files would otherwise pay a refused round trip or two
  // for each (vsftpd refuses SITE UTIME with 550, not as unknown).
  auto attempt = [&](TimeCommand command) {
    return TimeTaken(command, Command(TimeCommandText(command, path, time), true));
  };
  if (m_timeCommand && attempt(*m_timeCommand)) return;
  for (const TimeCommand command : {TimeCommand::Mfmt, TimeCommand::SiteUtime, TimeCommand::Mdtm}) {
    if (command == m_timeCommand || (command == TimeCommand::Mfmt && m_noMfmt) ||
        (command == TimeCommand::SiteUtime && m_noSiteUtime)) {
      continue;
    }
    if (attempt(command)) {
      m_timeCommand = command;
      return;
    }
  }
}

void FtpSession::PlaceUpload(const std::string& temporary, const std::string& target,
                             std::optional<std::int64_t> seconds) {
  const std::string time = seconds ? FormatFtpTime(*seconds) : std::string();
  // The rename's two commands go out at once, after the one that sets the time on the upload
  // under its temporary name (which the rename keeps) where an earlier upload showed which one
  // works: one round trip where they would take three. Only over a plain connection (libcurl
  // alone speaks TLS on it) that is idle after the upload, straight to the server (not through a
  // proxy, PROXY= or the environment's, whose connection libcurl runs).
  const int socket = m_curl.LastSocket();
  if (!m_sendAhead || socket < 0 || (!time.empty() && !m_timeCommand)) {
    RemoteSession::PlaceUpload(temporary, target, seconds);
    return;
  }
  RequireOnePath(temporary);
  RequireOnePath(target);
  const std::optional<TimeCommand> timed =
      time.empty() ? std::nullopt : std::optional<TimeCommand>(m_timeCommand);
  std::vector<std::string> commands;
  if (timed) commands.push_back(TimeCommandText(*timed, temporary, time));
  commands.push_back("RNFR " + temporary);
  commands.push_back("RNTO " + target);
  std::vector<std::string> replies;
  try {
    replies = SendCommandsAhead(socket, commands, std::chrono::seconds(m_login.timeoutSeconds));
  } catch (...) {
    // Replies may still be on their way: libcurl must not take them for those of its next
    // command. A connection closed here is one it opens again (and logs in) when next used.
    ::shutdown(socket, SHUT_RDWR);
    throw;
  }
  const bool timeTaken = !timed || TimeTaken(*timed, replies[0]);
  if (!timeTaken) m_timeCommand.reset();  // the next upload finds another way
  const std::string& from = replies[timed ? 1 : 0];
  const std::string& to = replies[timed ? 2 : 1];
  if (Starts(from, "350") && Starts(to, "2")) {
    // The file is in place; a time the server did not take on the temporary name is set on the
    // file's own, the other ways tried.
    if (!timeTaken) SetModified(target, *seconds);
    return;
  }
  const std::string& refusal = !Starts(from, "350") ? from : to;
  if (Starts(refusal, "421")) ::shutdown(socket, SHUT_RDWR);
  // A refusal as libcurl's own would read: a server that hangs up (421) is a passing failure.
  throw RemoteError(RemoteError::Kind::Other,
                    "renaming " + temporary + " to " + target + " failed: " + refusal,
                    Starts(refusal, "421"));
}
