#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The temporary files of downloads that failed for a transient reason, kept for the next
// attempt to continue, by the local file they were to become. Safe to use from the parallel
// connections' threads.
class KeptPartials {
 public:
  KeptPartials() = default;
  ~KeptPartials() { DropAll(); }
  KeptPartials(const KeptPartials&) = delete;
  KeptPartials& operator=(const KeptPartials&) = delete;

  void Keep(const std::filesystem::path& local, std::filesystem::path partial, std::string remote);
  // The kept file of a download of `remote` to `local`, taken out of the keeping; a kept file of
  // another remote file is removed.
  std::optional<std::filesystem::path> Take(const std::filesystem::path& local,
                                            const std::string& remote);
  // Removes every kept file (no attempt follows that could continue them).
  void DropAll();

 private:
  struct Kept {
    std::filesystem::path file;
    std::string remote;
  };
  std::mutex m_lock;
  std::map<std::filesystem::path, Kept> m_kept;
};
