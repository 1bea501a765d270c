#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runner/RemoteListing.h"

// The largest listing of one folder that is read; a server that sends more is refused.
inline constexpr std::size_t kMaxListingBytes = 64u << 20;

// Where and how to log in.
struct LoginSettings {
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

class RemoteError : public std::runtime_error {
 public:
  // NoResume: the server cannot continue a transfer at an offset (REST).
  enum class Kind { Connect, Login, NoResume, Other };
  RemoteError(Kind kind, const std::string& what, bool transient = false, bool timedOut = false)
      : std::runtime_error(what), m_kind(kind), m_transient(transient), m_timedOut(timedOut) {}
  Kind GetKind() const { return m_kind; }
  // Whether trying again later may succeed: a refused or dropped connection, a timeout, or a
  // server that said 421, 425 or 426, whatever it said before. A refused login, a missing file
  // (530, 550) or a full disk or quota (452, 552) is not.
  bool Transient() const { return m_transient; }
  // Whether the server stopped answering for TIMEOUT (a stall, not a refusal or a reset): one
  // more round trip to it is likely to wait as long.
  bool TimedOut() const { return m_timedOut; }

 private:
  Kind m_kind;
  bool m_transient;
  bool m_timedOut;
};

// A folder's entries, or the failure that listing it threw.
struct FolderListing {
  std::vector<RemoteEntry> entries;
  std::exception_ptr failure;
};

// Where a download's bytes go. Write throws when they cannot be kept; the transfer ends and the
// exception reaches the caller as it was thrown.
class DataSink {
 public:
  virtual ~DataSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
};

// Where an upload's bytes come from. Read returns 0 at the end, and throws when the bytes cannot
// be read.
class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual std::size_t Read(char* data, std::size_t room) = 0;
  // Starts the bytes again from where they began, for an operation that runs again; false when
  // it cannot.
  virtual bool Rewind() { return false; }
};

// One logged-in connection to a server, kept open and reused by every operation. Paths are
// absolute paths on the server. Every failure throws RemoteError carrying the server's reply
// where there is one. A path, command, user name or password holding CR, LF or NUL is refused
// before anything is sent: it would reach the server as a command of its own.
class RemoteSession {
 public:
  virtual ~RemoteSession() = default;

  // The user logged in as: USER=, or the user of the host's URL.
  virtual const std::string& User() const = 0;
  // Something the session changed on its own that the log should say once (a TLS version
  // lowered for a server's sake); empty when there is nothing new.
  virtual std::string TakeNote() { return {}; }
  // The folder the server put us in at login.
  virtual const std::string& Home() const = 0;
  // A session on this one's connection, to be used from another thread at the same time: the
  // files of one statement then keep their operations under way together on the connection.
  // Null where a connection carries one operation at a time. It lives no longer than this one.
  virtual std::unique_ptr<RemoteSession> Companion() { return nullptr; }

  // A folder's entries, in the server's order.
  virtual std::vector<RemoteEntry> List(const std::string& dir) = 0;
  // The listings of several folders (as List gives them), in the order asked, where the session
  // can make them at once; empty where it cannot, and they are listed one by one.
  virtual std::vector<FolderListing> ListTogether(const std::vector<std::string>& dirs) {
    static_cast<void>(dirs);
    return {};
  }
  // The entry of one path, a link taken as what it points to; nothing when it does not exist.
  virtual std::optional<RemoteEntry> Stat(const std::string& path) = 0;
  // Whether the path is a folder (a link to one counts); a session may answer it with less than
  // a whole Stat.
  virtual bool IsFolder(const std::string& path) {
    const std::optional<RemoteEntry> entry = Stat(path);
    return entry && entry->isDir;
  }
  // Writes the file's bytes from `offset` on to `out`. In ASCII mode CR LF becomes LF.
  // `checkedSize` (when not negative): the file's size, which the caller knows and checks what
  // arrived against, so the session need not ask the server for it first.
  virtual void Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                        std::int64_t checkedSize) = 0;
  // Stores `in`'s bytes; `append` adds them to the end of the file. In ASCII mode a lone LF is
  // sent as CR LF.
  virtual void Upload(const std::string& path, DataSource& in, bool append, bool ascii) = 0;
  // Upload of a new file's bytes, which also gives it the modification time `seconds` where the
  // server allows it; false when the time is still to be set (SetModified).
  virtual bool UploadWithTime(const std::string& path, DataSource& in, bool ascii,
                              std::int64_t seconds) {
    static_cast<void>(seconds);
    Upload(path, in, false, ascii);
    return false;
  }
  // Each returns the server's reply, or a note of what was done, for the log.
  virtual std::string MakeFolder(const std::string& path) = 0;
  // Makes folders that may exist already, in the order given (a parent before what it holds);
  // a folder that cannot be made is passed over, for its files' uploads to fail. A session may
  // send all the requests at once.
  virtual void MakeFolders(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      try {
        MakeFolder(path);
      } catch (const RemoteError&) {
      }
    }
  }
  virtual std::string Remove(const std::string& path) = 0;
  virtual std::string Rename(const std::string& from, const std::string& to) = 0;
  virtual std::string Chmod(const std::string& path, const std::string& mode) = 0;
  // Sends a command of the server's protocol as it stands (DOCOMMAND, REMOTE-EXEC).
  virtual std::string Quote(const std::string& command) = 0;
  // Sets a file's modification time where the server allows it; quietly does nothing otherwise.
  virtual void SetModified(const std::string& path, std::int64_t seconds) = 0;
  // Puts a complete upload at `temporary` in place at `target` (Rename, whose failure it throws),
  // with the time `seconds` where one is given and the server allows it (as SetModified). A
  // session may set the time on `temporary` first, and send both at once.
  virtual void PlaceUpload(const std::string& temporary, const std::string& target,
                           std::optional<std::int64_t> seconds) {
    Rename(temporary, target);
    if (seconds) SetModified(target, *seconds);
  }
};

// Throws RemoteError when `text` holds CR, LF or NUL; `what` names it in the message.
void RequireOneLine(const std::string& text, const std::string& what);
// The same for a path, named in the message as "the path \"<path>\"".
void RequireOnePath(const std::string& path);
