#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runner/FileTransfer.h"
#include "runner/RemoteSession.h"
#include "runner/Tally.h"
#include "runner/TransferQueue.h"

class RunLog;

// The deepest a tree transfer goes, in folders below the one it names.
inline constexpr std::size_t kMaxTreeDepth = 64;

// The walk of one tree transfer (GETTREE, SENDTREE and their NEW forms): the folders of one side
// made on the other, and each matching file handed to the queue. A folder that lists as one
// above it (or is one above it, reached again) is a loop and is not entered; the tree is bounded
// in depth. Names from a server that are no safe file names are logged as failures. Links are
// taken as what they point to, and a link to a folder only when it stays within the tree; every
// other link is logged as skipped.
class TreeWalk {
 public:
  // The name a file gets at its destination (FORCELOWERON and the like).
  using NameFor = std::function<std::string(const std::string&)>;

  TreeWalk(RemoteSession& session, RunLog& log, Tally& tally, TransferQueue& queue, NameFor nameFor,
           TransferMode mode);

  // Fetches the files of `root` that match `pattern` into `local`; with `onlyNew` only those
  // that `local` does not have.
  void Fetch(const std::string& root, const std::filesystem::path& local,
             const std::string& pattern, bool onlyNew);
  // Sends the files of `root` that match `pattern` into `remote`; with `onlyNew` only those that
  // the server does not have.
  void Send(const std::filesystem::path& root, const std::string& remote,
            const std::string& pattern, bool onlyNew);

 private:
  void FetchFolder(const std::string& dir, const std::filesystem::path& local);
  void FetchEntry(const std::string& dir, const RemoteEntry& entry,
                  const std::filesystem::path& local);
  void SendFolder(const std::filesystem::path& dir, const std::string& remote);
  void SendEntry(const std::filesystem::directory_entry& entry, const std::string& remote);
  bool TooDeep(const std::string& what);
  // Whether the walk enters a folder of a listing without more ado (no link, a safe name).
  bool Enterable(const RemoteEntry& e) const;
  // Lists together the next folders of `entries` from `from` on that the walk will enter, where
  // the session can, for FetchFolder to take.
  void ListAhead(const std::string& dir, const std::vector<RemoteEntry>& entries, std::size_t from);
  // Log through the queue's order (Settle first).
  void Fail(const std::string& what, const std::string& why);
  void Skip(const std::string& what, const std::string& why);
  // Runs `work`; on its failure the files queued so far are moved and logged before it is.
  template <typename Work>
  void SettlingOnFailure(Work&& work) {
    try {
      work();
    } catch (const std::exception&) {
      m_queue.Settle();
      throw;
    }
  }

  RemoteSession& m_session;
  RunLog& m_log;
  Tally& m_tally;
  TransferQueue& m_queue;
  NameFor m_nameFor;
  TransferMode m_mode;
  std::string m_pattern;
  bool m_onlyNew = false;
  std::string m_remoteRoot;
  std::filesystem::path m_localRoot;     // resolved
  std::vector<std::string> m_ancestors;  // remote listings' fingerprints, or local folder ids
  std::map<std::string, FolderListing> m_listed;  // listed ahead, by path, until entered
  std::set<std::string> m_made;                   // folders made ahead, until entered
};

// A remote entry as what it is: a link is taken as what it points to (its size and time), with
// its own name. Nothing when it leads nowhere.
std::optional<RemoteEntry> Followed(RemoteSession& session, const std::string& dir,
                                    const RemoteEntry& entry);
