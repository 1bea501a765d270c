#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runner/TargetLock.h"

// Complete downloads of a transfer of many files, waiting to take their names: their bytes reach
// the disk together (one syncfs, where a flush of each file would wait for the disk once per
// file), and only then is each renamed over its destination. So no file ever has its name before
// its bytes are on the disk, and a tree of small files costs one wait, not thousands. Safe to use
// from the parallel connections' threads, which commit a full batch on the way as one connection
// does; the number waiting at once stays within the process's limit of open files.
class DeferredRenames {
 public:
  struct Failure {
    std::string what;
    std::string why;
  };
  DeferredRenames() = default;
  ~DeferredRenames();  // removes what was never committed
  DeferredRenames(const DeferredRenames&) = delete;
  DeferredRenames& operator=(const DeferredRenames&) = delete;

  // A closed temporary file that becomes `local` (with the time `mtime`, when not -1); `what`
  // names it in a failure. `lock` (a descriptor that holds its lock; -1 for none) is closed, and
  // `target` (the lock of `local`) let go, when it has its name.
  void Add(std::filesystem::path partial, std::filesystem::path local, std::int64_t mtime,
           std::string what, std::uintmax_t size, int lock, TargetLock target = {});
  // Whether enough is waiting that it should be committed now.
  bool Full() const;
  // Flushes every waiting file to the disk and renames it into place; returns those that could
  // not be, whose temporary files are removed. `taken` (when given) is called once the files are
  // taken from those waiting, before the flush.
  std::vector<Failure> Commit(const std::function<void()>& taken = {});
  // Commits what waits, unless nothing does or a batch is taking its names already (which lets
  // go of its locks as well); the failures are returned by the next Commit. For a transfer that
  // waits for a lock another run holds, while this run holds locks the other may wait for.
  void CommitAside();

 private:
  struct Pending {
    std::filesystem::path partial;
    std::filesystem::path local;
    std::int64_t mtime;
    std::string what;
    int lock;
    TargetLock target;
  };
  mutable std::mutex m_lock;
  std::condition_variable m_idle;  // no batch is taking its names
  bool m_committing = false;
  std::vector<Pending> m_pending;
  std::vector<Failure> m_asideFailures;  // of CommitAside, for the next Commit to return
  std::uintmax_t m_bytes = 0;
};
