// The statements that work on the server's files, and the paths of both sides.

#include <algorithm>

#include "runner/HostAddress.h"
#include "runner/Interpreter.h"
#include "runner/RemotePath.h"
#include "runner/RunLog.h"
#include "runner/TreeWalk.h"
#include "runner/Wildcard.h"

namespace fs = std::filesystem;

std::string Interpreter::RemotePath(const std::string& path) const {
  return NormalRemotePath(!path.empty() && path.front() == '/' ? path
                                                               : JoinRemote(m_remoteDir, path));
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

fs::path Interpreter::LocalDestination(const std::string& dst, const std::string& name) const {
  if (dst.empty()) return m_localDir / DestinationName(name);
  const fs::path target = LocalPath(dst);
  std::error_code ec;
  if (dst.back() == '/' || fs::is_directory(target, ec)) return target / DestinationName(name);
  return target.parent_path() / DestinationName(target.filename().string());
}

std::string Interpreter::RemoteDestination(const std::string& dst, const std::string& name) {
  if (dst.empty()) return JoinRemote(m_remoteDir, DestinationName(name));
  const std::string target = RemotePath(dst);
  if (dst.back() == '/') return JoinRemote(target, DestinationName(name));
  if (m_session->IsFolder(target)) return JoinRemote(target, DestinationName(name));
  return JoinRemote(RemoteParent(target), DestinationName(RemoteBaseName(target)));
}

TransferMode Interpreter::Mode(TransferQueue* queue) {
  return {m_ascii,
          m_retry.Retries() > 0 ? &m_keptPartials : nullptr,
          queue != nullptr ? &queue->Renames() : nullptr,
          &m_progress,
          TargetLock::Wait{m_settings.timeoutSeconds},
          m_uploads.get()};
}

TransferQueue Interpreter::Queue(Tally& tally) {
  return TransferQueue(
      *m_session, m_parallel,
      [this](bool quick) {
        LoginSettings settings = m_settings;
        if (quick) settings.timeoutSeconds = std::max(1L, settings.timeoutSeconds / 2);
        return m_openSession(settings);
      },
      m_retry, m_log, tally);
}

Outcome Interpreter::Connect() {
  if (m_settings.host.empty()) {
    m_connectFailed = true;
    return Outcome::Fail("no host is set (HOST=)");
  }
  m_session.reset();
  m_uploads->Reset();  // another server may rename over a file
  try {
    m_session = m_openSession(m_settings);
  } catch (const RemoteError& e) {
    m_connectFailed = true;
    return Outcome::Fail(e.what(), e.Transient());
  }
  m_remoteDir = RemotePath(m_session->Home());
  return Outcome::Ok("logged in to " + m_settings.host + " as " + m_session->User() + ", in " +
                     m_remoteDir);
}

Outcome Interpreter::Disconnect() {
  if (!m_session) return Outcome::Ok("was not connected");
  m_session.reset();
  return Outcome::Ok();
}

std::vector<RemoteEntry> Interpreter::RemoteMatches(const std::string& pattern, std::string& dir,
                                                    Tally& tally) {
  dir = RemoteParent(pattern);
  const std::string name = RemoteBaseName(pattern);
  std::vector<RemoteEntry> out;
  for (const RemoteEntry& listed : m_session->List(dir)) {
    if (listed.isDir) continue;
    // Checked before the pattern: a name that is a path never matches, but must be reported.
    if (const std::string why = UnsafeEntryName(listed.name); !why.empty()) {
      tally.Failed(m_log, listed.name, "not taken from the listing of " + dir + ": " + why);
      continue;
    }
    if (!MatchesWildcard(name, listed.name)) continue;
    const std::optional<RemoteEntry> e = Followed(*m_session, dir, listed);
    if (!e) {
      tally.Skipped(m_log, JoinRemote(dir, listed.name), "a link that leads nowhere");
    } else if (!e->isDir) {
      out.push_back(*e);
    }
  }
  return out;
}

Outcome Interpreter::RemoteCd(const Call& c) {
  const std::string dir = RemotePath(c.args[0]);
  if (!m_session->IsFolder(dir)) return Outcome::Fail("there is no remote folder " + dir);
  m_remoteDir = dir;
  return Outcome::Ok("in " + dir);
}

Outcome Interpreter::RemoteMd(const Call& c) {
  return Outcome::Ok(m_session->MakeFolder(RemotePath(c.args[0])));
}

Outcome Interpreter::RemoteDelete(const Call& c) {
  const std::string path = RemotePath(c.args[0]);
  if (!HasWildcard(RemoteBaseName(path))) return Outcome::Ok(m_session->Remove(path));
  std::string dir;
  Tally tally;
  for (const RemoteEntry& e : RemoteMatches(path, dir, tally)) {
    tally.Try(m_log, e.name, [&] { m_session->Remove(JoinRemote(dir, e.name)); });
  }
  return tally.Result("deleted");
}

Outcome Interpreter::RemoteRename(const Call& c) {
  return Outcome::Ok(m_session->Rename(RemotePath(c.args[0]), RemotePath(c.args[1])));
}

Outcome Interpreter::RemoteExec(const Call& c) {
  std::string text;
  for (const std::string& arg : c.args) text += (text.empty() ? "" : " ") + arg;
  return Outcome::Ok(m_session->Quote("SITE EXEC " + text));
}

Outcome Interpreter::Chmod(const Call& c) {
  // Both orders occur in scripts: the file then the mode, and the mode then the file.
  auto isMode = [](const std::string& s) {
    return !s.empty() && s.size() <= 4 && s.find_first_not_of("01234567") == std::string::npos;
  };
  const bool modeFirst = isMode(c.args[0]) && !isMode(c.args[1]);
  const std::string& mode = modeFirst ? c.args[0] : c.args[1];
  const std::string& file = modeFirst ? c.args[1] : c.args[0];
  return Outcome::Ok(m_session->Chmod(RemotePath(file), mode));
}

Outcome Interpreter::DoCommand(const Call& c) { return Outcome::Ok(m_session->Quote(c.args[0])); }

Outcome Interpreter::RemoteList(const Call& c) {
  const std::string dir = c.args.empty() ? m_remoteDir : RemotePath(c.args[0]);
  const std::vector<RemoteEntry> entries = m_session->List(dir);
  for (const RemoteEntry& e : entries) {
    m_log.Write(
        "    " +
        std::string(e.isDir    ? "<dir> "
                    : e.isLink ? "<link>"
                               : "      ") +
        e.name + (e.isLink && !e.linkTarget.empty() ? " -> " + e.linkTarget : "") +
        (e.isDir || e.isLink || e.size < 0 ? "" : "  " + std::to_string(e.size) + " bytes"));
  }
  return Outcome::Ok(std::to_string(entries.size()) + " entries in " + dir);
}
