#include "runner/SftpSession.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "runner/RemotePath.h"
#include "runner/StopSignal.h"

namespace {

// The modes of what an upload or MKDIR creates, before the server's umask.
constexpr std::uint32_t kFileMode = 0644;
constexpr std::uint32_t kFolderMode = 0755;

// What a sink or a source threw, carried through the client to be rethrown as it was.
struct LocalFailure {
  std::exception_ptr error;
};

// A path in a logged command, in double quotes.
std::string QuotedPath(const std::string& path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The words of a command: blanks part them; a word in double quotes may hold blanks, and \" or
// \\ stand for the character after the backslash.
std::vector<std::string> CommandWords(std::string_view command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ' || command[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    if (command[i] == '"') {
      for (++i; i < command.size() && command[i] != '"'; ++i) {
        if (command[i] == '\\' && i + 1 < command.size()) ++i;
        word += command[i];
      }
      if (i == command.size()) {
        throw RemoteError(RemoteError::Kind::Other,
                          "the command \"" + std::string(command) + "\" has an unclosed quote");
      }
      ++i;
    } else {
      while (i < command.size() && command[i] != ' ' && command[i] != '\t') word += command[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

// A number of the command in `base`, or a refusal naming it.
std::uint32_t CommandNumber(const std::string& text, int base, const std::string& command) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, base);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || value > std::numeric_limits<std::uint32_t>::max()) {
    throw RemoteError(RemoteError::Kind::Other, "\"" + text + "\" in \"" + command + "\" is no " +
                                                    (base == 8 ? "octal mode" : "number"));
  }
  return static_cast<std::uint32_t>(value);
}

RemoteEntry EntryOf(std::string name, const SftpAttributes& a) {
  RemoteEntry e;
  e.name = std::move(name);
  e.isDir = a.IsFolder();
  e.isLink = a.IsLink();
  if (a.size && *a.size <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    e.size = static_cast<std::int64_t>(*a.size);
  }
  if (a.modifiedTime) e.mtime = *a.modifiedTime;
  return e;
}

}  // namespace

// One SSH connection and the SFTP client on it.
struct SftpSession::Connection {
  std::unique_ptr<SshConnection> ssh;
  std::unique_ptr<SftpClient> sftp;  // ends before the connection it runs on
};

// What a session and its companions share: the login, and the connection while there is one.
struct SftpSession::Link {
  LoginSettings login;
  HostAddress address;
  SshFiles files;
  std::mutex lock;
  std::shared_ptr<Connection> current;
  int sessions = 1;  // those sharing the link; its client is shared while more than one
  // The last attempt to connect again, where it failed, and when: the operations under way
  // then, and those for TIMEOUT after, take its failure rather than each waiting for a server
  // that did not answer.
  std::exception_ptr connectFailure;
  std::chrono::steady_clock::time_point failedAt;
};

template <typename Work>
auto SftpSession::Run(const std::string& what, Work&& work) {
  // A connection that went idle may have been dropped by the server (or a NAT on the way) since
  // the last operation: then the operation runs once more on a new one, if no byte of it moved.
  const std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  bool again = false;
  {
    const std::lock_guard guard(m_link->lock);
    again = m_link->current != nullptr;
  }
  for (;;) {
    m_moved = false;
    std::shared_ptr<Connection> connection;
    try {
      connection = Connected(began);
      // Replies still due to this thread when the operation ends are passed over.
      struct Operation {
        SftpClient& sftp;
        explicit Operation(SftpClient& client) : sftp(client) { sftp.BeginOperation(); }
        ~Operation() { sftp.EndOperation(); }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
      } operation(*connection->sftp);
      return work(*connection->sftp);
    } catch (const LocalFailure& local) {
      std::rethrow_exception(local.error);
    } catch (const SftpRefusal& refusal) {
      throw RemoteError(RemoteError::Kind::Other, what + " failed: " + refusal.what());
    } catch (const RemoteError& error) {
      Drop(connection, &error);
      if (again && !m_moved && error.GetKind() == RemoteError::Kind::Connect && error.Transient() &&
          !error.TimedOut()) {
        again = false;
        continue;
      }
      throw RemoteError(error.GetKind(), what + " failed: " + error.what(), error.Transient(),
                        error.TimedOut());
    } catch (const RunStopped&) {
      Drop(connection);  // a transfer may have been cut off in the middle of a packet
      throw;
    }
  }
}

SftpSession::SftpSession(const HostAddress& address, const LoginSettings& settings)
    : m_link(std::make_shared<Link>()) {
  m_link->login = settings;
  m_link->address = address;
  m_link->files = FindSshFiles();
  m_link->login.user = address.user;
  m_link->login.password = address.password;
  m_home = Run("connecting to sftp://" + address.place,
               [](SftpClient& sftp) { return sftp.RealPath("."); });
}

SftpSession::SftpSession(std::shared_ptr<Link> link, std::string home)
    : m_link(std::move(link)), m_home(std::move(home)) {}

SftpSession::~SftpSession() {
  const std::lock_guard guard(m_link->lock);
  if (--m_link->sessions > 0 && m_link->current) m_link->current->sftp->Unshare();
}

const std::string& SftpSession::User() const { return m_link->login.user; }

std::unique_ptr<RemoteSession> SftpSession::Companion() {
  {
    const std::lock_guard guard(m_link->lock);
    ++m_link->sessions;
    if (m_link->current) m_link->current->sftp->Share();
  }
  return std::unique_ptr<RemoteSession>(new SftpSession(m_link, m_home));
}

std::shared_ptr<SftpSession::Connection> SftpSession::Connected(
    std::chrono::steady_clock::time_point began) {
  const std::lock_guard guard(m_link->lock);
  if (m_link->current == nullptr) {
    // While companions share the link, a server that could not be reached again is not tried
    // once more for a while either: the other operations under way, and the clean-up after them,
    // would each wait for it in turn. (Their files are tried again over new sessions.)
    const bool recently = std::chrono::steady_clock::now() - m_link->failedAt <
                          std::chrono::seconds(m_link->login.timeoutSeconds);
    if (m_link->connectFailure &&
        (m_link->failedAt >= began || (m_link->sessions > 1 && recently))) {
      std::rethrow_exception(m_link->connectFailure);
    }
    auto made = std::make_shared<Connection>();
    try {
      made->ssh = std::make_unique<SshConnection>(m_link->address, m_link->login, m_link->files);
      made->sftp = std::make_unique<SftpClient>(*made->ssh);
    } catch (const RemoteError&) {
      m_link->connectFailure = std::current_exception();
      m_link->failedAt = std::chrono::steady_clock::now();
      throw;
    }
    for (int n = 1; n < m_link->sessions; ++n) made->sftp->Share();
    m_link->current = std::move(made);
    m_link->connectFailure = nullptr;
  }
  return m_link->current;
}

void SftpSession::Drop(const std::shared_ptr<Connection>& connection, const RemoteError* why) {
  const std::lock_guard guard(m_link->lock);
  if (connection == nullptr || m_link->current != connection) return;
  m_link->current.reset();
  // A server that stopped answering under companions is not connected to again by each of them
  // in turn, for a while (as after a failed attempt to connect).
  if (why != nullptr && why->TimedOut() && m_link->sessions > 1) {
    m_link->connectFailure = std::make_exception_ptr(*why);
    m_link->failedAt = std::chrono::steady_clock::now();
  }
}

void SftpSession::Download(const std::string& path, DataSink& out, std::int64_t offset, bool ascii,
                           std::int64_t checkedSize) {
  if (ascii) {
    throw RemoteError(RemoteError::Kind::Other,
                      "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  RequireOnePath(path);
  Run("downloading " + path, [&](SftpClient& sftp) {
    sftp.ReadFile(
        path, static_cast<std::uint64_t>(std::max<std::int64_t>(offset, 0)),
        [&](const char* data, std::size_t size) {
          m_moved = true;
          try {
            out.Write(data, size);
          } catch (...) {
            throw LocalFailure{std::current_exception()};
          }
        },
        checkedSize >= 0 ? std::optional<std::uint64_t>(checkedSize) : std::nullopt);
  });
}

void SftpSession::Upload(const std::string& path, DataSource& in, bool append, bool ascii) {
  Write(path, in, append, ascii, nullptr);
}

bool SftpSession::UploadWithTime(const std::string& path, DataSource& in, bool ascii,
                                 std::int64_t seconds) {
  if (seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max()) {
    Upload(path, in, false, ascii);
    return true;  // a time SFTP version 3 cannot carry, as SetModified passes it over
  }
  SftpAttributes times;
  times.accessTime = static_cast<std::uint32_t>(seconds);
  times.modifiedTime = times.accessTime;
  Write(path, in, false, ascii, &times);
  return true;
}

void SftpSession::Write(const std::string& path, DataSource& in, bool append, bool ascii,
                        const SftpAttributes* last) {
  if (ascii) {
    throw RemoteError(RemoteError::Kind::Other,
                      "ASCII mode is FTP's: SFTP moves a file's bytes as they are (use BINARY)");
  }
  RequireOnePath(path);
  Run("uploading " + path, [&](SftpClient& sftp) {
    sftp.WriteFile(
        path, append, kFileMode,
        [&](char* data, std::size_t room) {
          m_moved = true;
          try {
            return in.Read(data, room);
          } catch (...) {
            throw LocalFailure{std::current_exception()};
          }
        },
        last);
  });
}

std::vector<RemoteEntry> SftpSession::List(const std::string& dir) {
  RequireOnePath(dir);
  return Run("listing " + dir, [&](SftpClient& sftp) {
    std::vector<RemoteEntry> entries;
    sftp.List(dir, kMaxListingBytes, [&](const std::string& name, const SftpAttributes& a) {
      if (name != "." && name != "..") entries.push_back(EntryOf(name, a));
    });
    // A link's target, as the server reads it; unknown where it will not say.
    for (RemoteEntry& e : entries) {
      if (!e.isLink) continue;
      try {
        e.linkTarget = sftp.ReadLink(JoinRemote(dir, e.name));
      } catch (const SftpRefusal&) {
      }
    }
    return entries;
  });
}

std::vector<FolderListing> SftpSession::ListTogether(const std::vector<std::string>& dirs) {
  // The listings a folder needs one after another (its open, its names, a link's target) overlap
  // with those of the others, each over a companion of its own.
  constexpr std::size_t kMostAtOnce = 16;
  if (dirs.size() < 2) return {};
  std::vector<FolderListing> listings(dirs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<int> stoppedBy{0};
  auto lister = [&](RemoteSession& session) {
    for (std::size_t i; stoppedBy == 0 && (i = next.fetch_add(1)) < dirs.size();) {
      try {
        listings[i].entries = session.List(dirs[i]);
      } catch (const std::exception&) {
        listings[i].failure = std::current_exception();
      } catch (const RunStopped& stop) {
        stoppedBy = stop.signal;
      }
    }
  };
  std::vector<std::unique_ptr<RemoteSession>> companions(std::min(dirs.size(), kMostAtOnce) - 1);
  for (std::unique_ptr<RemoteSession>& each : companions) each = Companion();
  {
    std::vector<std::jthread> threads;
    for (std::unique_ptr<RemoteSession>& each : companions) {
      threads.emplace_back([&, session = each.get()] { lister(*session); });
    }
    lister(*this);
  }
  companions.clear();
  if (stoppedBy != 0) throw RunStopped(stoppedBy);
  return listings;
}

std::optional<RemoteEntry> SftpSession::Stat(const std::string& path) {
  RequireOnePath(path);
  const std::string p = NormalRemotePath(path);
  return Run("looking up " + p, [&](SftpClient& sftp) -> std::optional<RemoteEntry> {
    try {
      // The server follows links, however many lead to the file, and refuses a loop.
      RemoteEntry e = EntryOf(p, sftp.Stat(p));
      e.isLink = false;
      return e;
    } catch (const SftpRefusal&) {
      return std::nullopt;  // missing, or not to be seen
    }
  });
}

std::string SftpSession::MakeFolder(const std::string& path) {
  RequireOnePath(path);
  const std::string command = "mkdir " + QuotedPath(path);
  Run(command, [&](SftpClient& sftp) { sftp.MakeFolder(path, kFolderMode); });
  return "done: " + command;
}

void SftpSession::MakeFolders(const std::vector<std::string>& paths) {
  try {
    for (const std::string& path : paths) RequireOnePath(path);
    Run("making folders", [&](SftpClient& sftp) { sftp.MakeFolders(paths, kFolderMode); });
  } catch (const RemoteError&) {  // each folder's files fail in their turn
  }
}

std::string SftpSession::Remove(const std::string& path) {
  RequireOnePath(path);
  const std::string command = "rm " + QuotedPath(path);
  Run(command, [&](SftpClient& sftp) { sftp.Remove(path); });
  return "done: " + command;
}

std::string SftpSession::Rename(const std::string& from, const std::string& to) {
  RequireOnePath(from);
  RequireOnePath(to);
  const std::string command = "rename " + QuotedPath(from) + " " + QuotedPath(to);
  Run(command, [&](SftpClient& sftp) { sftp.Rename(from, to); });
  return "done: " + command;
}

std::string SftpSession::Chmod(const std::string& path, const std::string& mode) {
  return Quote("chmod " + mode + " " + QuotedPath(path));
}

std::string SftpSession::Quote(const std::string& command) {
  RequireOneLine(command, "the command \"" + command + "\"");
  const std::vector<std::string> words = CommandWords(command);
  const std::string verb = words.empty() ? "" : words[0];
  auto need = [&](std::size_t count) {
    if (words.size() != count + 1) {
      throw RemoteError(RemoteError::Kind::Other, "\"" + command + "\" takes " +
                                                      std::to_string(count) + " argument" +
                                                      (count == 1 ? "" : "s"));
    }
  };
  std::string result = "done: " + command;
  auto run = [&](auto&& work) { Run(command, work); };
  if (verb == "mkdir" || verb == "rmdir" || verb == "rm" || verb == "statvfs") {
    need(1);
    run([&](SftpClient& sftp) {
      if (verb == "mkdir") sftp.MakeFolder(words[1], kFolderMode);
      if (verb == "rmdir") sftp.RemoveFolder(words[1]);
      if (verb == "rm") sftp.Remove(words[1]);
      if (verb == "statvfs") result = words[1] + ": " + sftp.StatVfs(words[1]);
    });
  } else if (verb == "rename" || verb == "ln" || verb == "symlink") {
    need(2);
    run([&](SftpClient& sftp) {
      if (verb == "rename") {
        sftp.Rename(words[1], words[2]);
      } else {
        sftp.Symlink(words[1], words[2]);
      }
    });
  } else if (verb == "chmod" || verb == "chown" || verb == "chgrp") {
    need(2);
    const std::uint32_t value = CommandNumber(words[1], verb == "chmod" ? 8 : 10, command);
    run([&](SftpClient& sftp) {
      SftpAttributes change;
      if (verb == "chmod") {
        change.permissions = value & 07777;
      } else {
        // Owner and group go together: the one not named stays as it is.
        const SftpAttributes now = sftp.Stat(words[2]);
        change.uid = verb == "chown" ? value : now.uid.value_or(0);
        change.gid = verb == "chgrp" ? value : now.gid.value_or(0);
        if (!now.uid || !now.gid) {
          throw SftpRefusal(4, "the server does not say who owns " + words[2]);
        }
      }
      sftp.SetStat(words[2], change);
    });
  } else if (verb == "atime" || verb == "mtime") {
    need(2);
    const time_t when = curl_getdate(words[1].c_str(), nullptr);
    if (when < 0 || when > static_cast<time_t>(std::numeric_limits<std::uint32_t>::max())) {
      throw RemoteError(RemoteError::Kind::Other,
                        "\"" + words[1] + "\" in \"" + command + "\" is no date");
    }
    run([&](SftpClient& sftp) {
      SftpAttributes change = sftp.Stat(words[2]);
      const auto seconds = static_cast<std::uint32_t>(when);
      (verb == "atime" ? change.accessTime : change.modifiedTime) = seconds;
      SftpAttributes times;
      times.accessTime = change.accessTime.value_or(seconds);
      times.modifiedTime = change.modifiedTime.value_or(seconds);
      sftp.SetStat(words[2], times);
    });
  } else if (verb == "pwd") {
    need(0);
    result = "\"" + m_home + "\" is the current folder";
  } else {
    throw RemoteError(RemoteError::Kind::Other,
                      "\"" + command +
                          "\" is a command of FTP servers; an SFTP server has no such command "
                          "(it takes chmod, chown, ln, mkdir, rename, rm, rmdir and symlink)");
  }
  return result;
}

void SftpSession::SetModified(const std::string& path, std::int64_t seconds) {
  if (seconds < 0 || seconds > std::numeric_limits<std::uint32_t>::max()) return;
  RequireOnePath(path);
  SftpAttributes times;
  times.accessTime = static_cast<std::uint32_t>(seconds);
  times.modifiedTime = times.accessTime;
  Run("setting the time of " + path, [&](SftpClient& sftp) {
    try {
      sftp.SetStat(path, times);
    } catch (const SftpRefusal&) {  // the server keeps its own time
    }
  });
}
