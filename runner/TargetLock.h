#pragma once

#include <filesystem>
#include <functional>
#include <string>

// One writer for each local file a download writes (GET, RESUME-GET, APPEND-GET, trees), among
// runs and among the transfers of one run.
//
// What is locked is a small hidden file beside the target, ".<name>.vxlock" (".vxlock-<hash>"
// where that name would be too long), with flock. Not the target itself: a download writes a
// temporary file and renames it over the target, so the target's inode changes under a lock
// held on it, and the target may not exist yet. The lock file is named by the target's path
// alone, so every run finds the same one.
//
// flock locks end with their process, however it ends (kill -9 too): a lock file left behind
// holds nothing and the next run takes it over. The holder removes the lock file when it is done,
// while it still holds the lock; a run that was waiting on the removed file then finds that its
// path names another file (or none) and starts again, so two runs never hold two lock files of
// one target. The holder writes its process id and its script into the file, for the message of
// a run that waits for it in vain.
class TargetLock {
 public:
  // How long to wait for another writer; `timeoutSeconds` (the login settings' TIMEOUT).
  struct Wait {
    long timeoutSeconds = 60;
    // Called in each slice of a wait for another run: a run that holds locks of its own for
    // later (a batch of downloads waiting for their names) lets go of them here, so that two
    // runs that each wait for a file the other holds do not wait out their timeouts.
    std::function<void()> whileWaiting = {};
  };

  TargetLock() = default;  // holds nothing
  ~TargetLock() { Release(); }
  TargetLock(TargetLock&& other) noexcept;
  TargetLock& operator=(TargetLock&& other) noexcept;
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

  // Locks `local` for writing, waiting while another run holds it, up to the timeout, in slices
  // that honour a stop (RunStopped). Throws std::runtime_error saying which run holds it when
  // the wait ends, at once when another transfer of this run writes it, and naming the system's
  // reason when the lock file cannot be made.
  static TargetLock Acquire(const std::filesystem::path& local, const Wait& wait);
  // Removes the lock file and lets go of the lock.
  void Release();

 private:
  int m_fd = -1;
  std::filesystem::path m_path;
};

// What the lock files of this process say of it beside its process id: the script it runs.
void SetLockHolderScript(const std::string& script);

// The lock file of `local`.
std::filesystem::path LockFileOf(const std::filesystem::path& local);

// Whether `name` is the name of a lock file (for the clearing up of ones left over).
bool IsLockFileName(const std::string& name);

// Removes the lock file at `path` when no one holds it and it is one of these lock files (by its
// contents, so that no file of a user's is taken for one).
void RemoveStaleLockFile(const std::filesystem::path& path);
