// The statements that move files between this machine and the server.

#include <cstdio>
#include <map>

#include "runner/FileTimes.h"
#include "runner/Interpreter.h"
#include "runner/LocalFile.h"
#include "runner/RemotePath.h"
#include "runner/RunLog.h"
#include "runner/TreeWalk.h"
#include "runner/Wildcard.h"

namespace fs = std::filesystem;

// An empty `destTime` means the destination does not exist, and a negative `sourceTime` means the
// source's time is unknown. An unknown time counts as a reason to transfer for DestMissingOrOlder
// but not for DestNewer. Equal times transfer under neither: with source 100, a destination of 90
// passes DestMissingOrOlder, one of 110 passes DestNewer, one of 100 passes none of the two.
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

// Only the last part of the remote path is looked at for a wildcard; such a call goes to
// GetMatches, and the rest handles exactly one file, without a queue or tally.
Outcome Interpreter::Get(const Call& c, When when) {
  const std::string source = RemotePath(c.args[0]);
  const std::string dst = c.args.size() > 1 ? c.args[1] : std::string();
  if (HasWildcard(RemoteBaseName(source))) return GetMatches(source, dst, when);
  const std::optional<RemoteEntry> entry = m_session->Stat(source);
  if (!entry) return Outcome::Fail("the remote file " + source + " does not exist");
  if (entry->isDir) return Outcome::Fail(source + " is a folder (GETTREE fetches folders)");
  const fs::path local = LocalDestination(dst, RemoteBaseName(source));
  if (!ShouldTransfer(when, entry->mtime, LocalModified(local))) {
    return Outcome::Ok("not transferred: " + local.string() + " is as wanted");
  }
  // The result is the byte at which an earlier partial download was taken up; zero or less leaves
  // that part out of the message.
  const std::int64_t resumedAt =
      DownloadFile(*m_session, source, local, entry->mtime, entry->size, Mode());
  return Outcome::Ok(
      "received " + local.string() + " (" + std::to_string(SizeOf(local)) + " bytes" +
      (resumedAt > 0 ? ", continued at byte " + std::to_string(resumedAt) : "") + ")");
}

Outcome Interpreter::GetMatches(const std::string& pattern, const std::string& dst, When when) {
  std::string dir;
  Tally tally;
  const std::vector<RemoteEntry> files = RemoteMatches(pattern, dir, tally);
  // Read before anything is queued: failures counted later belong to files already in `files`,
  // which the total at the end would otherwise count twice. With 5 entries listed and 2 refused,
  // the total is 7.
  const int refused = tally.Failures();
  if (files.empty() && refused == 0) return Outcome::Fail("no remote file matches " + pattern);
  const fs::path folder = dst.empty() ? m_localDir : LocalPath(dst);
  // Comes after the check for no matches, so a pattern that finds nothing creates no folder.
  fs::create_directories(folder);
  TransferQueue queue = Queue(tally);
  const TransferMode mode = Mode(&queue);
  for (const RemoteEntry& e : files) {
    const fs::path local = folder / DestinationName(e.name);
    // A file left alone here still counts as matched but not as done: of 5 matches with 2 as
    // wanted, 3 are received.
    if (!ShouldTransfer(when, e.mtime, LocalModified(local))) continue;
    // Everything is captured by value because the job may run after this loop has ended, on
    // another thread. It uses the session it is handed, which need not be m_session.
    queue.Add(e.name,
              [remote = JoinRemote(dir, e.name), local, mtime = e.mtime, size = e.size,
               mode](RemoteSession& s) { DownloadFile(s, remote, local, mtime, size, mode); });
  }
  // Add may only have stored the jobs, and finished downloads may still wait for their names, so
  // the tally is complete only after this.
  queue.Finish();
  return tally.Result("received", files.size() + static_cast<std::size_t>(refused));
}

Outcome Interpreter::Send(const Call& c, When when) {
  const fs::path source = LocalPath(c.args[0]);
  const std::string dst = c.args.size() > 1 ? c.args[1] : std::string();
  const std::string name = source.filename().string();
  if (HasWildcard(name)) return SendMatches(source, dst, when);
  if (const std::string problem = LocalSourceProblem(source); !problem.empty()) {
    return Outcome::Fail(problem);
  }
  const std::string target = RemoteDestination(dst, name);
  // The server is asked about the target only when the condition depends on it.
  if (when != When::Always) {
    const std::optional<RemoteEntry> existing = m_session->Stat(target);
    std::optional<std::int64_t> destTime;
    if (existing) destTime = existing->mtime;
    if (!ShouldTransfer(when, LocalModified(source).value_or(-1), destTime)) {
      return Outcome::Ok("not transferred: " + target + " is as wanted");
    }
  }
  UploadFile(*m_session, source, target, Mode());
  return Outcome::Ok("sent to " + target + " (" + std::to_string(SizeOf(source)) + " bytes)");
}

Outcome Interpreter::SendMatches(const fs::path& pattern, const std::string& dst, When when) {
  const std::string folder = dst.empty() ? m_remoteDir : RemotePath(dst);
  std::map<std::string, std::int64_t> remoteTimes;
  // One listing supplies the times of all targets, in place of a request for each file.
  if (when != When::Always) {
    for (const RemoteEntry& e : m_session->List(folder)) remoteTimes[e.name] = e.mtime;
  }
  Tally tally;
  TransferQueue queue = Queue(tally);
  std::size_t matched = 0;
  const std::string name = pattern.filename().string();
  for (const fs::directory_entry& e : fs::directory_iterator(pattern.parent_path())) {
    const std::string file = e.path().filename().string();
    if (!e.is_regular_file() || !MatchesWildcard(name, file)) continue;
    ++matched;
    const std::string target = DestinationName(file);
    std::optional<std::int64_t> destTime;
    // Looked up by the name the file will have on the server, which DestinationName may have
    // changed from the local one.
    if (const auto it = remoteTimes.find(target); it != remoteTimes.end()) destTime = it->second;
    if (!ShouldTransfer(when, LocalModified(e.path()).value_or(-1), destTime)) continue;
    queue.Add(e.path().string(), [from = e.path(), to = JoinRemote(folder, target), mode = Mode()](
                                     RemoteSession& s) { UploadFile(s, from, to, mode); });
  }
  // Nothing has been queued at this point, since each Add follows an increment of `matched`.
  if (matched == 0) return Outcome::Fail("no local file matches " + pattern.string());
  queue.Finish();
  return tally.Result("sent", matched);
}

Outcome Interpreter::GetTree(const Call& c, bool onlyNew) {
  std::string root = RemotePath(c.args[0]);
  std::string pattern = "*";
  if (HasWildcard(RemoteBaseName(root))) {
    pattern = RemoteBaseName(root);
    root = RemoteParent(root);
  }
  const fs::path local = c.args.size() > 1 ? LocalPath(c.args[1]) : m_localDir;
  Tally tally;
  TransferQueue queue = Queue(tally);
  TreeWalk walk(
      *m_session, m_log, tally, queue, [this](const std::string& n) { return DestinationName(n); },
      Mode(&queue));
  // The walk puts its files in the same queue and tally, so Finish must come between it and the
  // result.
  walk.Fetch(root, local, pattern, onlyNew);
  queue.Finish();
  return tally.Result("received into " + local.string());
}

Outcome Interpreter::SendTree(const Call& c, bool onlyNew) {
  fs::path root = LocalPath(c.args[0]);
  std::string pattern = "*";
  if (HasWildcard(root.filename().string())) {
    pattern = root.filename().string();
    root = root.parent_path();
  }
  std::error_code ec;
  // The error_code forms return false instead of throwing, so a path that cannot be examined ends
  // in the "no local folder" message below.
  if (fs::is_regular_file(root, ec)) {
    return Outcome::Fail(root.string() + " is a file, not a folder (SEND sends files)");
  }
  if (!fs::is_directory(root, ec)) return Outcome::Fail("no local folder " + root.string());
  const std::string remote = c.args.size() > 1 ? RemotePath(c.args[1]) : m_remoteDir;
  Tally tally;
  TransferQueue queue = Queue(tally);
  TreeWalk walk(
      *m_session, m_log, tally, queue, [this](const std::string& n) { return DestinationName(n); },
      Mode(&queue));
  walk.Send(root, remote, pattern, onlyNew);
  queue.Finish();
  return tally.Result("sent to " + remote);
}
