#include "runner/KeptPartials.h"

namespace fs = std::filesystem;

void KeptPartials::Keep(const fs::path& local, fs::path partial, std::string remote) {
  const std::lock_guard lock(m_lock);
  m_kept[local] = {std::move(partial), std::move(remote)};
}

std::optional<fs::path> KeptPartials::Take(const fs::path& local, const std::string& remote) {
  const std::lock_guard lock(m_lock);
  const auto it = m_kept.find(local);
  if (it == m_kept.end()) return std::nullopt;
  Kept kept = std::move(it->second);
  m_kept.erase(it);
  if (kept.remote == remote) return kept.file;
  std::error_code ec;
  fs::remove(kept.file, ec);  // of another file: of no use here
  return std::nullopt;
}

void KeptPartials::DropAll() {
  const std::lock_guard lock(m_lock);
  for (const auto& [local, kept] : m_kept) {
    std::error_code ec;
    fs::remove(kept.file, ec);
  }
  m_kept.clear();
  m_appendStarts.clear();
}

std::optional<std::int64_t> KeptPartials::AppendStart(const std::string& append) {
  const std::lock_guard lock(m_lock);
  const auto it = m_appendStarts.find(append);
  if (it == m_appendStarts.end()) return std::nullopt;
  return it->second;
}

void KeptPartials::KeepAppendStart(const std::string& append, std::int64_t size) {
  const std::lock_guard lock(m_lock);
  m_appendStarts.emplace(append, size);  // the first attempt's stays
}

void KeptPartials::ForgetAppendStart(const std::string& append) {
  const std::lock_guard lock(m_lock);
  m_appendStarts.erase(append);
}
