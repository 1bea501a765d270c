#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// What a statement's attempt that failed for a transient reason hands on to the next: the
// temporary files of downloads, kept for the next attempt to continue, by the local file they
// were to become; and the size each file an append writes had before its first attempt. Safe to
// use from the parallel connections' threads.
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
  // Removes every kept file and forgets every size (no attempt follows that could use them).
  void DropAll();

  // The size the target of `append` (a text naming the append's source and target) had before
  // the append's first attempt; nothing for a first attempt.
  std::optional<std::int64_t> AppendStart(const std::string& append);
  void KeepAppendStart(const std::string& append, std::int64_t size);
  void ForgetAppendStart(const std::string& append);

 private:
  struct Kept {
    std::filesystem::path file;
    std::string remote;
  };
  std::mutex m_lock;
  std::map<std::filesystem::path, Kept> m_kept;
  std::map<std::string, std::int64_t> m_appendStarts;
};
