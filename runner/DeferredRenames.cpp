#include "runner/DeferredRenames.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runner/FileTimes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostFiles = 256;
constexpr std::uintmax_t kMostBytes = 256u << 20;

// The most complete downloads that wait for their names at once. Each holds two descriptors (its
// lock and its temporary file's), and while one batch takes its names the next fills: two
// batches fit well within the process's limit of open files, beside its connections.
std::size_t MostFiles() {
  static const std::size_t most = [] {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
      return kMostFiles;
    }
    const rlim_t room = limit.rlim_cur > 128 + 80 ? (limit.rlim_cur - 128) / 5 : 16;
    return std::clamp<std::size_t>(static_cast<std::size_t>(room), 16, kMostFiles);
  }();
  return most;
}

// Flushes the file system that holds `folder`; the system's reason when it cannot.
std::string SyncFileSystem(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const int failed = ::syncfs(fd) != 0 ? errno : 0;
  ::close(fd);
  return failed != 0 ? std::strerror(failed) : std::string();
}

// Flushes the file system of `folder` unless `flushed` says it was, and notes how that went.
std::string FlushOnce(const fs::path& folder, std::vector<std::pair<dev_t, std::string>>& flushed) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  for (const auto& [device, why] : flushed) {
    if (device == st.st_dev) return why;
  }
  flushed.emplace_back(st.st_dev, SyncFileSystem(folder));
  return flushed.back().second;
}

}  // namespace

DeferredRenames::~DeferredRenames() {
  for (const Pending& p : m_pending) {
    std::error_code ec;
    fs::remove(p.partial, ec);
    if (p.lock >= 0) ::close(p.lock);
  }
}

void DeferredRenames::Add(fs::path partial, fs::path local, std::int64_t mtime, std::string what,
                          std::uintmax_t size, int lock, TargetLock target) {
  const std::lock_guard guard(m_lock);
  m_pending.push_back(
      {std::move(partial), std::move(local), mtime, std::move(what), lock, std::move(target)});
  m_bytes += size;
}

bool DeferredRenames::Full() const {
  const std::lock_guard guard(m_lock);
  return m_pending.size() >= MostFiles() || m_bytes >= kMostBytes;
}

void DeferredRenames::CommitAside() {
  {
    const std::lock_guard guard(m_lock);
    if (m_pending.empty() || m_committing) return;
  }
  std::vector<Failure> failed = Commit();
  const std::lock_guard guard(m_lock);
  m_asideFailures.insert(m_asideFailures.end(), failed.begin(), failed.end());
}

std::vector<DeferredRenames::Failure> DeferredRenames::Commit(const std::function<void()>& taken) {
  std::vector<Pending> pending;
  std::vector<Failure> failures;
  {
    // One batch at a time: a worker that finds the next one full waits for the one under way
    // rather than hold more descriptors.
    std::unique_lock guard(m_lock);
    m_idle.wait(guard, [this] { return !m_committing; });
    pending.swap(m_pending);
    m_bytes = 0;
    m_committing = true;
    failures.swap(m_asideFailures);
  }
  struct Done {
    DeferredRenames& self;
    ~Done() {
      {
        const std::lock_guard guard(self.m_lock);
        self.m_committing = false;
      }
      self.m_idle.notify_all();
    }
  } done{*this};
  if (taken) taken();
  if (pending.empty()) return failures;
  // One flush for each file system the files lie on (a tree lies on one, as a rule).
  std::vector<std::pair<dev_t, std::string>> flushed;
  for (Pending& p : pending) {
    std::string why = FlushOnce(p.partial.parent_path(), flushed);
    std::error_code ec;
    if (why.empty()) {
      fs::rename(p.partial, p.local, ec);
      if (ec) why = ec.message();
    }
    if (!why.empty()) fs::remove(p.partial, ec);
    if (p.lock >= 0) ::close(p.lock);
    if (!why.empty()) {
      failures.push_back({p.what, "cannot write " + p.local.string() + ": " + why});
    } else if (p.mtime >= 0) {
      SetLocalModified(p.local, p.mtime);
    }
    p.target.Release();  // the file is whole under its name: another run may write it now
  }
  return failures;
}
