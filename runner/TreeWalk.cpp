#include "runner/TreeWalk.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <stdexcept>

#include "runner/RemotePath.h"
#include "runner/RunLog.h"
#include "runner/Wildcard.h"
#include "std/EscapeControls.h"

namespace fs = std::filesystem;

namespace {

// The names, kinds, sizes and times of a listing, in the server's order.
std::string ListingFingerprint(const std::vector<RemoteEntry>& entries) {
  std::string out;
  for (const RemoteEntry& e : entries) {
    out += e.name + (e.isDir ? "/" : "") + '\0' + std::to_string(e.size) + '\0' +
           std::to_string(e.mtime) + '\n';
  }
  return out;
}

bool IsWithinLocal(const fs::path& root, const fs::path& path) {
  const auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

std::optional<RemoteEntry> Followed(RemoteSession& session, const std::string& dir,
                                    const RemoteEntry& entry) {
  if (!entry.isLink) return entry;
  std::optional<RemoteEntry> target = session.Stat(JoinRemote(dir, entry.name));
  if (!target) return std::nullopt;
  target->name = entry.name;
  target->isLink = true;
  target->linkTarget = entry.linkTarget;
  if (target->mtime < 0) target->mtime = entry.mtime;
  return target;
}

TreeWalk::TreeWalk(RemoteSession& session, RunLog& log, Tally& tally, TransferQueue& queue,
                   NameFor nameFor, TransferMode mode)
    : m_session(session),
      m_log(log),
      m_tally(tally),
      m_queue(queue),
      m_nameFor(std::move(nameFor)),
      m_mode(mode) {}

// The queue may hold files of the walk not moved yet: they are moved and logged before what the
// walk logs itself, so that the log keeps the tree's order.
void TreeWalk::Fail(const std::string& what, const std::string& why) {
  m_queue.Settle();
  m_tally.Failed(m_log, what, why);
}

void TreeWalk::Skip(const std::string& what, const std::string& why) {
  m_queue.Settle();
  m_tally.Skipped(m_log, what, why);
}

bool TreeWalk::TooDeep(const std::string& what) {
  if (m_ancestors.size() < kMaxTreeDepth) return false;
  Fail(what, "not entered: the tree is deeper than " + std::to_string(kMaxTreeDepth) + " folders");
  return true;
}

void TreeWalk::Fetch(const std::string& root, const fs::path& local, const std::string& pattern,
                     bool onlyNew) {
  m_pattern = pattern;
  m_onlyNew = onlyNew;
  m_remoteRoot = root;
  SettlingOnFailure([&] { FetchFolder(root, local); });
}

void TreeWalk::FetchFolder(const std::string& dir, const fs::path& local) {
  if (m_queue.ServerGone()) {
    m_queue.NotTried(dir);
    return;
  }
  std::vector<RemoteEntry> entries;
  if (const auto ahead = m_listed.find(dir); ahead != m_listed.end()) {
    const FolderListing listing = std::move(ahead->second);
    m_listed.erase(ahead);
    if (listing.failure) std::rethrow_exception(listing.failure);
    entries = listing.entries;
  } else {
    entries = m_session.List(dir);
  }
  // A folder that lists exactly as one of its ancestors did is a loop (a link to itself, or a
  // server that lists the same folder under every name): it is not entered again.
  const std::string fingerprint = ListingFingerprint(entries);
  if (std::find(m_ancestors.begin(), m_ancestors.end(), fingerprint) != m_ancestors.end()) {
    Fail(dir, "not entered: it lists as a folder above it does (a loop)");
    return;
  }
  fs::create_directories(local);
  m_ancestors.push_back(fingerprint);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (Enterable(entries[i]) && !m_listed.contains(JoinRemote(dir, entries[i].name))) {
      ListAhead(dir, entries, i);
    }
    FetchEntry(dir, entries[i], local);
  }
  m_ancestors.pop_back();
}

bool TreeWalk::Enterable(const RemoteEntry& e) const {
  return e.isDir && !e.isLink && UnsafeEntryName(e.name).empty() &&
         m_ancestors.size() < kMaxTreeDepth;
}

void TreeWalk::ListAhead(const std::string& dir, const std::vector<RemoteEntry>& entries,
                         std::size_t from) {
  // A few at a time: those listed ahead wait in memory until the walk enters them.
  constexpr std::size_t kAhead = 16;
  std::vector<std::string> paths;
  for (std::size_t i = from; i < entries.size() && paths.size() < kAhead; ++i) {
    if (Enterable(entries[i])) paths.push_back(JoinRemote(dir, entries[i].name));
  }
  std::vector<FolderListing> listings = m_session.ListTogether(paths);
  for (std::size_t i = 0; i < listings.size() && i < paths.size(); ++i) {
    m_listed[paths[i]] = std::move(listings[i]);
  }
}

void TreeWalk::FetchEntry(const std::string& dir, const RemoteEntry& listed,
                          const fs::path& local) {
  const std::string remote = JoinRemote(dir, listed.name);
  if (const std::string why = UnsafeEntryName(listed.name); !why.empty()) {
    Fail(remote, "not taken from the listing of " + dir + ": " + why);
    return;
  }
  if (listed.isLink && HasControls(listed.linkTarget)) {
    Fail(remote, "not taken: the link's target holds a control character");
    return;
  }
  const fs::path target = local / m_nameFor(listed.name);
  std::error_code ec;
  if (fs::is_symlink(target, ec)) {
    Fail(remote, target.string() + " is a link here; it is not followed");
    return;
  }
  const std::optional<RemoteEntry> e = Followed(m_session, dir, listed);
  if (!e) {
    Skip(remote, "a link that leads nowhere");
    return;
  }
  if (e->isDir) {
    if (listed.isLink) {
      const std::string to = ResolveLinkTarget(dir, listed.linkTarget);
      if (listed.linkTarget.empty() || !IsWithinRemote(m_remoteRoot, to)) {
        Skip(remote, "a link to a folder outside the tree (" +
                         (listed.linkTarget.empty() ? std::string("its target is not told") : to) +
                         ")");
        return;
      }
    }
    if (TooDeep(remote)) return;
    m_tally.Try(
        m_log, remote, [&] { SettlingOnFailure([&] { FetchFolder(remote, target); }); }, false);
    return;
  }
  if (!MatchesWildcard(m_pattern, listed.name)) return;
  if (m_onlyNew && fs::exists(target, ec)) return;
  m_queue.Add(remote,
              [remote, target, mtime = e->mtime, size = e->size, mode = m_mode](RemoteSession& s) {
                DownloadFile(s, remote, target, mtime, size, mode);
              });
}

void TreeWalk::Send(const fs::path& root, const std::string& remote, const std::string& pattern,
                    bool onlyNew) {
  m_pattern = pattern;
  m_onlyNew = onlyNew;
  std::error_code ec;
  m_localRoot = fs::canonical(root, ec);
  if (ec) m_localRoot = root;
  SettlingOnFailure([&] { SendFolder(root, remote); });
}

void TreeWalk::SendFolder(const fs::path& dir, const std::string& remote) {
  if (m_queue.ServerGone()) {
    m_queue.NotTried(dir.string());
    return;
  }
  // A folder reached again through a link is a loop: it is not entered again.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    throw std::runtime_error("cannot read the folder " + dir.string() + ": " +
                             std::strerror(errno));
  }
  const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  if (std::find(m_ancestors.begin(), m_ancestors.end(), identity) != m_ancestors.end()) {
    Fail(dir.string(), "not entered: a link leads back to a folder above it");
    return;
  }
  if (m_made.erase(remote) == 0) {
    try {
      m_session.MakeFolder(remote);
    } catch (const RemoteError&) {
      // It may exist already; a folder that cannot be made fails its files' uploads.
    }
  }
  std::map<std::string, bool> existing;
  if (m_onlyNew) {
    for (const RemoteEntry& e : m_session.List(remote)) existing[e.name] = e.isDir;
  }
  m_ancestors.push_back(identity);
  const std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), {});
  // The folders below that the walk enters (not those through links, which it checks first) are
  // made together, before any file of this folder moves.
  std::vector<std::string> folders;
  std::error_code ec;
  for (const fs::directory_entry& e : entries) {
    if (e.is_directory(ec) && !e.is_symlink(ec) && m_ancestors.size() < kMaxTreeDepth) {
      folders.push_back(JoinRemote(remote, m_nameFor(e.path().filename().string())));
    }
  }
  if (folders.size() > 1) {
    m_session.MakeFolders(folders);
    m_made.insert(folders.begin(), folders.end());
  }
  for (const fs::directory_entry& e : entries) {
    const std::string name = e.path().filename().string();
    if (m_onlyNew && !e.is_directory() && existing.contains(m_nameFor(name))) continue;
    SendEntry(e, JoinRemote(remote, m_nameFor(name)));
  }
  m_ancestors.pop_back();
}

void TreeWalk::SendEntry(const fs::directory_entry& e, const std::string& target) {
  const std::string what = e.path().string();
  std::error_code ec;
  if (e.is_symlink(ec)) {
    const fs::path to = fs::canonical(e.path(), ec);
    if (ec) {
      Skip(what, "a link that leads nowhere");
      return;
    }
    if (fs::is_directory(to, ec) && !IsWithinLocal(m_localRoot, to)) {
      Skip(what, "a link to a folder outside the tree (" + to.string() + ")");
      return;
    }
  }
  if (e.is_directory(ec)) {
    if (TooDeep(what)) return;
    m_tally.Try(
        m_log, what, [&] { SettlingOnFailure([&] { SendFolder(e.path(), target); }); }, false);
    return;
  }
  if (!e.is_regular_file(ec) || !MatchesWildcard(m_pattern, e.path().filename().string())) return;
  m_queue.Add(what, [from = e.path(), target, mode = m_mode](RemoteSession& s) {
    UploadFile(s, from, target, mode);
  });
}
