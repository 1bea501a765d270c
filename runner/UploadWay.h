#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RemoteSession;

// How the run's uploads (SEND, its wildcard and tree forms) reach their names.
enum class UploadMode {
  // To a temporary name beside the target, renamed over it when complete: a failed or stopped
  // upload leaves the old file whole.
  Temporary,
  // Straight to the target, which holds only part of the file until the upload is complete.
  Direct,
};

// "temp" or "direct"; nothing for another text.
std::optional<UploadMode> ParseUploadMode(std::string_view text);

// The way of the run's uploads to one server, shared by its connections (their threads too).
// Once the server refuses to rename a complete upload over its target, the uploads that follow go
// directly. It keeps the temporary files that could not be removed yet (the server stopped
// answering), for the next upload that reaches the server to remove.
class UploadWay {
 public:
  explicit UploadWay(UploadMode mode = UploadMode::Temporary);
  // Back to the chosen way, for another server.
  void Reset();
  bool ByTemporaryName() const { return m_temporary.load(std::memory_order_relaxed); }
  // The server refused to rename an upload over its target (`why`): uploads go directly from now
  // on. The first call's note is kept for the log.
  void FallBack(const std::string& why);
  // A temporary file on the server that could not be removed yet.
  void Leave(std::string path);
  // A note for the log, once.
  void Note(const std::string& text);
  // Removes the temporary files left so far through `session`; those it cannot remove stay.
  void Sweep(RemoteSession& session);
  // What the log should hear of: the fallback and the temporary files left on the server, each
  // once; empty when there is nothing new.
  std::string TakeNote();

 private:
  UploadMode m_chosen;
  std::atomic<bool> m_temporary{true};
  std::atomic<bool> m_anyLeft{false};
  std::mutex m_lock;
  std::string m_note;
  bool m_fellBack = false;
  std::vector<std::string> m_left;
  std::size_t m_told = 0;  // of m_left, those the log has heard of
};

// A new temporary name beside the remote path `remote`: ".<name>.vxpart-XXXXXX" with six random
// letters and digits, or ".vxpart-XXXXXX" where the longer one would not fit a file name (255
// bytes).
std::string TemporaryUploadName(const std::string& remote);
