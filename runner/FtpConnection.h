#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/RemoteListing.h"

// The largest listing of one folder that is read; a server that sends more is refused.
inline constexpr std::size_t kMaxListingBytes = 64u << 20;

// Where and how to log in.
struct FtpSettings {
  // A name, an address, or a URL beginning with ftp://, ftps:// (implicit TLS), ftpes://
  // (explicit TLS: AUTH TLS) or sftp:// (SSH), which may hold the user and
  // the password (ftp://user:password@host:port).
  std::string host;
  long port = 21;
  std::string user = "anonymous";
  std::string password;
  long timeoutSeconds = 60;  // for connecting and for a stalled transfer
  std::string proxy;
  long proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
};

class FtpError : public std::runtime_error {
 public:
  // NoResume: the server cannot continue a transfer at an offset (REST).
  enum class Kind { Connect, Login, NoResume, Other };
  FtpError(Kind kind, const std::string& what, bool transient = false)
      : std::runtime_error(what), m_kind(kind), m_transient(transient) {}
  Kind GetKind() const { return m_kind; }
  // Whether trying again later may succeed: a refused or dropped connection, a timeout, or a
  // server that said 421, 425 or 426. A refused login or a missing file (530, 550) is not.
  bool Transient() const { return m_transient; }

 private:
  Kind m_kind;
  bool m_transient;
};

// One FTP connection (passive mode), kept open and reused by every operation until Close().
// Paths are absolute paths on the server, and every command names its full path, so nothing
// depends on the server's working folder. Every failure throws FtpError carrying the server's
// reply where there is one. A command, path, user name or password holding CR, LF or NUL is
// refused before anything is sent: it would reach the server as a command of its own.
class FtpConnection {
 public:
  FtpConnection();
  ~FtpConnection();
  FtpConnection(const FtpConnection&) = delete;
  FtpConnection& operator=(const FtpConnection&) = delete;

  void Open(const FtpSettings& settings);
  void Close();
  bool IsOpen() const { return m_open; }
  // The user logged in as: USER=, or the user of the host's URL.
  const std::string& User() const { return m_settings.user; }
  // The folder the server put us in at login.
  const std::string& Home() const { return m_home; }

  // Sends one command and returns the server's final reply line. With `mayFail`, a refusal is
  // returned rather than thrown.
  std::string Command(const std::string& command, bool mayFail = false);
  // Writes the file's bytes (from `offset` on) to `out`. In ASCII mode CR LF becomes LF.
  void Download(const std::string& path, std::FILE* out, std::int64_t offset, bool ascii);
  // Stores `in`'s bytes from its current position; `append` adds them to the end of the file. In
  // ASCII mode a lone LF is sent as CR LF.
  void Upload(const std::string& path, std::FILE* in, bool append, bool ascii);
  std::vector<RemoteEntry> List(const std::string& dir);
  // The entry of one path, or nothing when it does not exist.
  std::optional<RemoteEntry> Stat(const std::string& path);
  // Sets a file's modification time where the server allows it; quietly does nothing otherwise.
  void SetModified(const std::string& path, std::int64_t seconds);

 private:
  struct Transfer;
  void Prepare(const std::string& url);
  // The raw text of a listing: `verb` (MLSD), or LIST when null.
  std::string ListText(const std::string& dir, const char* verb);
  void Perform(const std::string& what);
  std::string Url(const std::string& path, bool dir) const;
  bool m_tls = false;   // TLS on the control and the data connections
  bool m_sftp = false;  // SSH's file transfer instead of FTP
  // How the last SSH host key check went, for the reason of a refused connection.
  int m_hostKeyMatch = -1;
  std::string m_renameFrom;  // SFTP: the path an RNFR named, for the RNTO after it
  std::string m_place;       // host:port
  std::string m_knownHosts;  // kept for libcurl, which holds the pointers
  std::string m_privateKey;
  std::string m_publicKey;
  void PrepareSsh(void* handle);
  // Sends one command on its own (no transfer); with `mayFail` a refusal is not an error.
  void PerformQuote(const std::string& command, bool mayFail);
  std::string SftpCommand(const std::string& command, bool mayFail);
  std::optional<RemoteEntry> SftpStat(const std::string& path);
  std::string LastReply() const;
  // Runs the prepared operation to its end.
  int RunTransfer();

  void* m_curl = nullptr;
  void* m_multi = nullptr;  // drives m_curl, and holds the connection between operations
  FtpSettings m_settings;
  std::string m_base;  // scheme://host:port
  std::string m_home = "/";
  bool m_open = false;
  bool m_mlsd = true;
  std::vector<std::string> m_replies;  // of the last operation
  char m_error[256] = {};
};

// A path with each byte that a URL may not hold as it is written as %XX.
std::string EncodeUrlPath(const std::string& path);
