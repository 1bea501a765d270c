// The statements that work on the server: connecting, transfers and remote file operations.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "runner/FileTimes.h"
#include "runner/Interpreter.h"
#include "runner/RunLog.h"
#include "runner/ScriptArgs.h"
#include "runner/Wildcard.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBuffer = 1 << 20;

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenFile(const fs::path& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) {
    throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  // A file read here is only ever sent: each of libcurl's requests for a block goes straight
  // from the file into its buffer. A written file gathers libcurl's blocks into larger writes.
  if (mode[0] == 'r') {
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
  } else {
    std::setvbuf(f.get(), nullptr, _IOFBF, kFileBuffer);
  }
  return f;
}

void CloseFile(File& f, const fs::path& path) {
  std::FILE* raw = f.release();
  const bool failed = std::ferror(raw) != 0;
  if (std::fclose(raw) != 0 || failed) {
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  }
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  static const mode_t kMode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return kMode;
}

// A new, empty temporary file beside `local`, created exclusively (mkstemp never follows a link
// or reuses a name), named ".<name>.vxpart-XXXXXX", or ".vxpart-XXXXXX" where that would be
// longer than a file name may be.
File CreatePartialFile(const fs::path& local, fs::path& partial) {
  constexpr std::size_t kNameMax = 255;
  const std::string name = local.filename().string();
  const std::string shortName = ".vxpart-XXXXXX";
  const std::string longName = "." + name + shortName;
  std::string path =
      (local.parent_path() / (longName.size() <= kNameMax ? longName : shortName)).string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("cannot create a temporary file beside " + local.string() + ": " +
                             std::strerror(errno));
  }
  partial = path;
  File f(fdopen(fd, "wb"));
  if (!f) {
    ::close(fd);
    fs::remove(partial);
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  std::setvbuf(f.get(), nullptr, _IOFBF, kFileBuffer);
  return f;
}

std::int64_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

// The names, kinds, sizes and times of a listing, in the server's order.
std::string ListingFingerprint(const std::vector<RemoteEntry>& entries) {
  std::string out;
  for (const RemoteEntry& e : entries) {
    out += e.name + (e.isDir ? "/" : "") + '\0' + std::to_string(e.size) + '\0' +
           std::to_string(e.mtime) + '\n';
  }
  return out;
}

}  // namespace

std::string Interpreter::RemotePath(const std::string& path) const {
  const std::string joined = !path.empty() && path.front() == '/' ? path : Join(m_remoteDir, path);
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= joined.size()) {
    const std::size_t slash = joined.find('/', at);
    const std::string part =
        joined.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

fs::path Interpreter::LocalPath(const std::string& path) const {
  fs::path p(path);
  if (p.is_relative()) p = m_localDir / p;
  return p.lexically_normal();
}

std::string Interpreter::DestinationName(std::string name) const {
  for (char& c : name) {
    if (m_forceLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (m_forceUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

Outcome Interpreter::NeedConnection() const {
  if (m_connection.IsOpen()) return Outcome::Ok();
  return Outcome::Fail("not connected (CONNECT first)");
}

bool Interpreter::ShouldTransfer(When when, std::int64_t sourceTime,
                                 std::optional<std::int64_t> destTime) {
  switch (when) {
    case When::Always:
      return true;
    case When::DestMissing:
      return !destTime;
    case When::DestMissingOrOlder:
      return !destTime || sourceTime < 0 || sourceTime > *destTime;
    case When::DestNewer:
      return destTime && sourceTime >= 0 && sourceTime < *destTime;
  }
  return false;
}

Outcome Interpreter::Connect() {
  if (m_ftp.host.empty()) {
    m_connectFailed = true;
    return Outcome::Fail("no host is set (HOST=)");
  }
  try {
    m_connection.Open(m_ftp);
  } catch (const FtpError& e) {
    m_connectFailed = true;
    return Outcome::Fail(e.what(), e.Transient());
  }
  m_remoteDir = RemotePath(m_connection.Home());
  return Outcome::Ok("logged in to " + m_ftp.host + " as " + m_connection.User() + ", in " +
                     m_remoteDir);
}

Outcome Interpreter::Disconnect() {
  if (!m_connection.IsOpen()) return Outcome::Ok("was not connected");
  m_connection.Close();
  return Outcome::Ok();
}

std::optional<fs::path> Interpreter::TakeKeptPartial(const fs::path& local,
                                                     const std::string& remote) {
  const std::lock_guard lock(m_partialsLock);
  const auto it = m_keptPartials.find(local);
  if (it == m_keptPartials.end()) return std::nullopt;
  KeptPartial kept = std::move(it->second);
  m_keptPartials.erase(it);
  if (kept.remote == remote) return kept.file;
  std::error_code ec;
  fs::remove(kept.file, ec);  // of another file: of no use here
  return std::nullopt;
}

void Interpreter::DropKeptPartials() {
  const std::lock_guard lock(m_partialsLock);
  for (const auto& [local, kept] : m_keptPartials) {
    std::error_code ec;
    fs::remove(kept.file, ec);
  }
  m_keptPartials.clear();
}

std::int64_t Interpreter::DownloadFile(FtpConnection& connection, const std::string& remote,
                                       const fs::path& local, std::int64_t mtime,
                                       std::int64_t announcedSize) {
  // The file gets its name only when complete: a failed download leaves the old file whole and
  // nothing under the temporary name, unless it is kept for the next attempt.
  fs::path partial;
  File f;
  std::int64_t offset = 0;
  if (std::optional<fs::path> kept = TakeKeptPartial(local, remote)) {
    partial = *std::move(kept);
    f.reset(std::fopen(partial.c_str(), "ab"));
    offset = f ? std::max<std::int64_t>(SizeOf(partial), 0) : 0;
    if (!f) {
      std::error_code ec;
      fs::remove(partial, ec);
    }
  }
  if (!f) f = CreatePartialFile(local, partial);
  try {
    try {
      connection.Download(remote, f.get(), offset, m_ascii);
    } catch (const FtpError& e) {
      if (offset == 0 || e.GetKind() != FtpError::Kind::NoResume) throw;
      // The server cannot continue where the last attempt ended: start over.
      if (std::fflush(f.get()) != 0 || ::ftruncate(fileno(f.get()), 0) != 0) {
        throw std::runtime_error("cannot write " + partial.string() + ": " + std::strerror(errno));
      }
      offset = 0;
      connection.Download(remote, f.get(), 0, m_ascii);
    }
    if (fchmod(fileno(f.get()), NewFileMode()) != 0) {
      throw std::runtime_error("cannot set the permissions of " + partial.string());
    }
    CloseFile(f, partial);
    const std::int64_t got = SizeOf(partial);
    // In ASCII mode the line ends change the size, so only binary transfers can be measured.
    if (!m_ascii && announcedSize >= 0 && got != announcedSize) {
      // A transfer that ended early lost its connection; more bytes than announced is no
      // passing fault.
      throw FtpError(FtpError::Kind::Other,
                     got < announcedSize
                         ? "the transfer ended early: " + std::to_string(got) + " of " +
                               std::to_string(announcedSize) + " bytes arrived"
                         : std::to_string(got) + " bytes arrived where the server announced " +
                               std::to_string(announcedSize),
                     got < announcedSize);
    }
    fs::rename(partial, local);
  } catch (const FtpError& e) {
    f.reset();
    // Only a binary file can be continued at a byte offset.
    if (e.Transient() && m_retries > 0 && !m_ascii && SizeOf(partial) > 0) {
      const std::lock_guard lock(m_partialsLock);
      m_keptPartials[local] = {partial, remote};
    } else {
      std::error_code ec;
      fs::remove(partial, ec);
    }
    throw;
  } catch (...) {
    f.reset();
    std::error_code ec;
    fs::remove(partial, ec);
    throw;
  }
  if (mtime >= 0) SetLocalModified(local, mtime);
  return offset;
}

void Interpreter::UploadFile(FtpConnection& connection, const fs::path& local,
                             const std::string& remote) {
  File f = OpenFile(local, "rb");
  connection.Upload(remote, f.get(), false, m_ascii);
  if (const std::optional<std::int64_t> time = LocalModified(local)) {
    connection.SetModified(remote, *time);
  }
}

void Interpreter::Move(TreeWalk& walk, std::string what, std::function<void(FtpConnection&)> work) {
  if (m_parallel > 1) {
    walk.jobs.push_back({std::move(what), std::move(work)});
    return;
  }
  walk.tally.Try(m_log, what, [&] {
    WithRetries(
        what, [&] { work(m_connection); }, [this](const std::string& note) { m_log.Write(note); });
  });
}

void Interpreter::MoveInParallel(TreeWalk& walk) {
  if (walk.jobs.empty()) return;
  // Each worker logs in on a connection of its own and takes the next file; the outcomes are
  // logged afterwards in the walk's order, so the log reads the same however the work fell.
  std::vector<std::string> failures(walk.jobs.size());
  std::vector<std::vector<std::string>> notes(walk.jobs.size());  // failed attempts tried again
  std::vector<char> done(walk.jobs.size(), 0);  // not vector<bool>: threads write it side by side
  std::atomic<std::size_t> next{0};
  auto worker = [&](FtpConnection& connection) {
    for (std::size_t i; (i = next.fetch_add(1)) < walk.jobs.size();) {
      try {
        WithRetries(
            walk.jobs[i].what, [&] { walk.jobs[i].work(connection); },
            [&notes, i](const std::string& note) { notes[i].push_back(note); });
      } catch (const fs::filesystem_error& e) {
        failures[i] = e.code().message() + ": " + e.path1().string();
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
      done[i] = 1;
    }
  };
  const std::size_t workers =
      std::min<std::size_t>(static_cast<std::size_t>(m_parallel), walk.jobs.size());
  std::vector<std::unique_ptr<FtpConnection>> connections;
  for (std::size_t i = 1; i < workers; ++i) {
    auto connection = std::make_unique<FtpConnection>();
    try {
      connection->Open(m_ftp);
      connections.push_back(std::move(connection));
    } catch (const FtpError&) {
      break;  // fewer connections than asked for: the ones that came do the work
    }
  }
  {
    std::vector<std::jthread> threads;
    for (auto& connection : connections) {
      threads.emplace_back([&worker, c = connection.get()] { worker(*c); });
    }
    worker(m_connection);  // the run's own connection works too
  }
  for (std::size_t i = 0; i < walk.jobs.size(); ++i) {
    for (const std::string& note : notes[i]) m_log.Write(note);
    if (!failures[i].empty()) {
      walk.tally.Failed(m_log, walk.jobs[i].what, failures[i]);
    } else if (done[i]) {
      walk.tally.Succeeded();
    }
  }
  walk.jobs.clear();
}

std::vector<RemoteEntry> Interpreter::RemoteMatches(const std::string& pattern, std::string& dir,
                                                    Tally& tally) {
  dir = Parent(pattern);
  const std::string name = BaseName(pattern);
  std::vector<RemoteEntry> out;
  for (RemoteEntry& e : m_connection.List(dir)) {
    if (e.isDir) continue;
    // Checked before the pattern: a name that is a path never matches, but must be reported.
    if (const std::string why = UnsafeEntryName(e.name); !why.empty()) {
      tally.Failed(m_log, e.name, "not taken from the listing of " + dir + ": " + why);
      continue;
    }
    if (MatchesWildcard(name, e.name)) out.push_back(std::move(e));
  }
  return out;
}

fs::path Interpreter::LocalDestination(const std::string& dst, const std::string& name) const {
  if (dst.empty()) return m_localDir / DestinationName(name);
  const fs::path target = LocalPath(dst);
  std::error_code ec;
  if (dst.back() == '/' || fs::is_directory(target, ec)) return target / DestinationName(name);
  return target.parent_path() / DestinationName(target.filename().string());
}

std::string Interpreter::RemoteDestination(const std::string& dst, const std::string& name) {
  if (dst.empty()) return Join(m_remoteDir, DestinationName(name));
  const std::string target = RemotePath(dst);
  if (dst.back() == '/') return Join(target, DestinationName(name));
  const std::optional<RemoteEntry> existing = m_connection.Stat(target);
  if (existing && existing->isDir) return Join(target, DestinationName(name));
  return Join(Parent(target), DestinationName(BaseName(target)));
}

Outcome Interpreter::Get(const std::string& a, When when) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote file is missing");
  const std::string source = RemotePath(args[0]);
  const std::string dst = args.size() > 1 ? args[1] : std::string();
  if (HasWildcard(BaseName(source))) {
    std::string dir;
    Tally tally;
    const std::vector<RemoteEntry> files = RemoteMatches(source, dir, tally);
    const int refused = tally.Failures();
    if (files.empty() && refused == 0) return Outcome::Fail("no remote file matches " + source);
    const fs::path folder = dst.empty() ? m_localDir : LocalPath(dst);
    fs::create_directories(folder);
    TreeWalk walk{std::move(tally), {}, {}};
    for (const RemoteEntry& e : files) {
      const fs::path local = folder / DestinationName(e.name);
      if (!ShouldTransfer(when, e.mtime, LocalModified(local))) continue;
      Move(walk, e.name,
           [this, remote = Join(dir, e.name), local, mtime = e.mtime,
            size = e.size](FtpConnection& c) { DownloadFile(c, remote, local, mtime, size); });
    }
    MoveInParallel(walk);
    return walk.tally.Result("received", files.size() + static_cast<std::size_t>(refused));
  }
  const std::optional<RemoteEntry> entry = m_connection.Stat(source);
  if (!entry) return Outcome::Fail("the remote file " + source + " does not exist");
  if (entry->isDir) return Outcome::Fail(source + " is a folder (GETTREE fetches folders)");
  const fs::path local = LocalDestination(dst, BaseName(source));
  if (!ShouldTransfer(when, entry->mtime, LocalModified(local))) {
    return Outcome::Ok("not transferred: " + local.string() + " is as wanted");
  }
  const std::int64_t resumedAt =
      DownloadFile(m_connection, source, local, entry->mtime, entry->size);
  return Outcome::Ok(
      "received " + local.string() + " (" + std::to_string(SizeOf(local)) + " bytes" +
      (resumedAt > 0 ? ", continued at byte " + std::to_string(resumedAt) : "") + ")");
}

Outcome Interpreter::Send(const std::string& a, When when) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the local file is missing");
  const fs::path source = LocalPath(args[0]);
  const std::string dst = args.size() > 1 ? args[1] : std::string();
  const std::string name = source.filename().string();
  if (HasWildcard(name)) {
    const std::string folder = dst.empty() ? m_remoteDir : RemotePath(dst);
    std::map<std::string, std::int64_t> remoteTimes;
    if (when != When::Always) {
      for (const RemoteEntry& e : m_connection.List(folder)) remoteTimes[e.name] = e.mtime;
    }
    TreeWalk walk;
    std::size_t matched = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(source.parent_path())) {
      const std::string file = e.path().filename().string();
      if (!e.is_regular_file() || !MatchesWildcard(name, file)) continue;
      ++matched;
      const std::string target = DestinationName(file);
      std::optional<std::int64_t> destTime;
      if (const auto it = remoteTimes.find(target); it != remoteTimes.end()) destTime = it->second;
      if (!ShouldTransfer(when, LocalModified(e.path()).value_or(-1), destTime)) continue;
      Move(walk, e.path().string(),
           [this, from = e.path(), to = Join(folder, target)](FtpConnection& c) {
             UploadFile(c, from, to);
           });
    }
    if (matched == 0) return Outcome::Fail("no local file matches " + source.string());
    MoveInParallel(walk);
    return walk.tally.Result("sent", matched);
  }
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    return Outcome::Fail("the local file " + source.string() + " does not exist");
  }
  const std::string target = RemoteDestination(dst, name);
  if (when != When::Always) {
    const std::optional<RemoteEntry> existing = m_connection.Stat(target);
    std::optional<std::int64_t> destTime;
    if (existing) destTime = existing->mtime;
    if (!ShouldTransfer(when, LocalModified(source).value_or(-1), destTime)) {
      return Outcome::Ok("not transferred: " + target + " is as wanted");
    }
  }
  UploadFile(m_connection, source, target);
  return Outcome::Ok("sent to " + target + " (" + std::to_string(SizeOf(source)) + " bytes)");
}

void Interpreter::WalkRemote(const std::string& dir, const fs::path& local,
                             const std::string& pattern, bool onlyNew, TreeWalk& walk) {
  const std::vector<RemoteEntry> entries = m_connection.List(dir);
  // A folder that lists exactly as one of its ancestors did is a loop (a link to itself, or a
  // server that lists the same folder under every name): it is not entered again.
  const std::string fingerprint = ListingFingerprint(entries);
  for (const std::string& ancestor : walk.ancestors) {
    if (ancestor == fingerprint) {
      walk.tally.Failed(m_log, dir, "not entered: it lists as a folder above it does (a loop)");
      return;
    }
  }
  fs::create_directories(local);
  walk.ancestors.push_back(fingerprint);
  for (const RemoteEntry& e : entries) {
    const std::string remote = Join(dir, e.name);
    if (const std::string why = UnsafeEntryName(e.name); !why.empty()) {
      walk.tally.Failed(m_log, remote, "not taken from the listing of " + dir + ": " + why);
      continue;
    }
    const fs::path target = local / DestinationName(e.name);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
      walk.tally.Failed(m_log, remote, target.string() + " is a link here; it is not followed");
      continue;
    }
    if (e.isDir) {
      if (walk.ancestors.size() >= kMaxTreeDepth) {
        walk.tally.Failed(
            m_log, remote,
            "not entered: the tree is deeper than " + std::to_string(kMaxTreeDepth) + " folders");
        continue;
      }
      walk.tally.Try(
          m_log, remote, [&] { WalkRemote(remote, target, pattern, onlyNew, walk); }, false);
      continue;
    }
    if (!MatchesWildcard(pattern, e.name)) continue;
    if (onlyNew && fs::exists(target, ec)) continue;
    Move(walk, remote, [this, remote, target, mtime = e.mtime, size = e.size](FtpConnection& c) {
      DownloadFile(c, remote, target, mtime, size);
    });
  }
  walk.ancestors.pop_back();
}

void Interpreter::WalkLocal(const fs::path& dir, const std::string& remote,
                            const std::string& pattern, bool onlyNew, TreeWalk& walk) {
  // A folder reached again through a link is a loop: it is not entered again.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    throw std::runtime_error("cannot read the folder " + dir.string() + ": " +
                             std::strerror(errno));
  }
  const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  for (const std::string& ancestor : walk.ancestors) {
    if (ancestor == identity) {
      walk.tally.Failed(m_log, dir.string(), "not entered: a link leads back to a folder above it");
      return;
    }
  }
  m_connection.Command("MKD " + remote, true);  // it may exist already
  std::map<std::string, bool> existing;
  if (onlyNew) {
    for (const RemoteEntry& e : m_connection.List(remote)) existing[e.name] = e.isDir;
  }
  walk.ancestors.push_back(identity);
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const std::string target = Join(remote, DestinationName(name));
    if (e.is_directory()) {
      if (walk.ancestors.size() >= kMaxTreeDepth) {
        walk.tally.Failed(
            m_log, e.path().string(),
            "not entered: the tree is deeper than " + std::to_string(kMaxTreeDepth) + " folders");
        continue;
      }
      walk.tally.Try(
          m_log, e.path().string(), [&] { WalkLocal(e.path(), target, pattern, onlyNew, walk); },
          false);
      continue;
    }
    if (!e.is_regular_file() || !MatchesWildcard(pattern, name)) continue;
    if (onlyNew && existing.contains(DestinationName(name))) continue;
    Move(walk, e.path().string(),
         [this, from = e.path(), target](FtpConnection& c) { UploadFile(c, from, target); });
  }
  walk.ancestors.pop_back();
}

Outcome Interpreter::GetTree(const std::string& a, bool onlyNew) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote folder is missing");
  std::string root = RemotePath(args[0]);
  std::string pattern = "*";
  if (HasWildcard(BaseName(root))) {
    pattern = BaseName(root);
    root = Parent(root);
  }
  const fs::path local = args.size() > 1 ? LocalPath(args[1]) : m_localDir;
  TreeWalk walk;
  WalkRemote(root, local, pattern, onlyNew, walk);
  MoveInParallel(walk);
  return walk.tally.Result("received into " + local.string());
}

Outcome Interpreter::SendTree(const std::string& a, bool onlyNew) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the local folder is missing");
  fs::path root = LocalPath(args[0]);
  std::string pattern = "*";
  if (HasWildcard(root.filename().string())) {
    pattern = root.filename().string();
    root = root.parent_path();
  }
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return Outcome::Fail("no local folder " + root.string());
  const std::string remote = args.size() > 1 ? RemotePath(args[1]) : m_remoteDir;
  TreeWalk walk;
  WalkLocal(root, remote, pattern, onlyNew, walk);
  MoveInParallel(walk);
  return walk.tally.Result("sent to " + remote);
}

Outcome Interpreter::ResumeGet(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote file is missing");
  const std::string source = RemotePath(args[0]);
  const std::optional<RemoteEntry> entry = m_connection.Stat(source);
  if (!entry || entry->isDir) return Outcome::Fail("the remote file " + source + " does not exist");
  const fs::path local = LocalDestination(args.size() > 1 ? args[1] : "", BaseName(source));
  const std::int64_t have = std::max<std::int64_t>(SizeOf(local), 0);
  if (entry->size >= 0 && have >= entry->size) return Outcome::Ok("already complete");
  File f = OpenFile(local, "ab");
  m_connection.Download(source, f.get(), have, false);
  CloseFile(f, local);
  if (entry->mtime >= 0) SetLocalModified(local, entry->mtime);
  return Outcome::Ok("resumed at byte " + std::to_string(have) + "; now " +
                     std::to_string(SizeOf(local)) + " bytes");
}

Outcome Interpreter::ResumeSend(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the local file is missing");
  const fs::path source = LocalPath(args[0]);
  const std::int64_t size = SizeOf(source);
  if (size < 0) return Outcome::Fail("the local file " + source.string() + " does not exist");
  const std::string target =
      RemoteDestination(args.size() > 1 ? args[1] : "", source.filename().string());
  const std::optional<RemoteEntry> existing = m_connection.Stat(target);
  const std::int64_t have = existing && existing->size > 0 ? existing->size : 0;
  if (have >= size) return Outcome::Ok("already complete");
  File f = OpenFile(source, "rb");
  if (std::fseek(f.get(), static_cast<long>(have), SEEK_SET) != 0) {
    return Outcome::Fail("cannot seek in " + source.string());
  }
  m_connection.Upload(target, f.get(), have > 0, false);
  return Outcome::Ok("resumed at byte " + std::to_string(have));
}

Outcome Interpreter::AppendGet(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote file is missing");
  const std::string source = RemotePath(args[0]);
  const fs::path local = LocalDestination(args.size() > 1 ? args[1] : "", BaseName(source));
  File f = OpenFile(local, "ab");
  m_connection.Download(source, f.get(), 0, m_ascii);
  CloseFile(f, local);
  return Outcome::Ok("appended to " + local.string());
}

Outcome Interpreter::AppendSend(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the local file is missing");
  const fs::path source = LocalPath(args[0]);
  const std::string target =
      RemoteDestination(args.size() > 1 ? args[1] : "", source.filename().string());
  File f = OpenFile(source, "rb");
  m_connection.Upload(target, f.get(), true, m_ascii);
  return Outcome::Ok("appended to " + target);
}

Outcome Interpreter::RemoteCd(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote folder is missing");
  const std::string dir = RemotePath(args[0]);
  const std::optional<RemoteEntry> entry = m_connection.Stat(dir);
  if (!entry || !entry->isDir) return Outcome::Fail("there is no remote folder " + dir);
  m_remoteDir = dir;
  return Outcome::Ok("in " + dir);
}

Outcome Interpreter::RemoteSimple(const char* verb, const std::string& a, bool isPath) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("an argument is missing");
  std::string text;
  if (isPath) {
    text = RemotePath(args[0]);
  } else {
    for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  }
  return Outcome::Ok(m_connection.Command(std::string(verb) + " " + text));
}

Outcome Interpreter::RemoteDelete(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.empty()) return Outcome::Fail("the remote file is missing");
  const std::string path = RemotePath(args[0]);
  if (!HasWildcard(BaseName(path))) return Outcome::Ok(m_connection.Command("DELE " + path));
  std::string dir;
  Tally tally;
  const std::vector<RemoteEntry> files = RemoteMatches(path, dir, tally);
  for (const RemoteEntry& e : files) {
    tally.Try(m_log, e.name, [&] { m_connection.Command("DELE " + Join(dir, e.name)); });
  }
  return tally.Result("deleted");
}

Outcome Interpreter::RemoteRename(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.size() < 2) return Outcome::Fail("the old and the new name are needed");
  m_connection.Command("RNFR " + RemotePath(args[0]));
  return Outcome::Ok(m_connection.Command("RNTO " + RemotePath(args[1])));
}

Outcome Interpreter::Chmod(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  if (args.size() < 2) return Outcome::Fail("the remote file and the attribute are needed");
  // Both orders occur in scripts: the file then the mode, and the mode then the file.
  auto isMode = [](const std::string& s) {
    return !s.empty() && s.size() <= 4 && s.find_first_not_of("01234567") == std::string::npos;
  };
  const bool modeFirst = isMode(args[0]) && !isMode(args[1]);
  const std::string& mode = modeFirst ? args[0] : args[1];
  const std::string& file = modeFirst ? args[1] : args[0];
  return Outcome::Ok(m_connection.Command("SITE CHMOD " + mode + " " + RemotePath(file)));
}

Outcome Interpreter::RemoteList(const std::string& a) {
  if (Outcome o = NeedConnection(); !o.ok) return o;
  const std::vector<std::string> args = Arguments(a);
  const std::string dir = args.empty() ? m_remoteDir : RemotePath(args[0]);
  const std::vector<RemoteEntry> entries = m_connection.List(dir);
  for (const RemoteEntry& e : entries) {
    m_log.Write("    " + std::string(e.isDir ? "<dir> " : "      ") + e.name +
                (e.isDir || e.size < 0 ? "" : "  " + std::to_string(e.size) + " bytes"));
  }
  return Outcome::Ok(std::to_string(entries.size()) + " entries in " + dir);
}
