#include "runner/TargetLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "runner/LocalFile.h"
#include "runner/StopSignal.h"
#include "std/EscapeControls.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSignature[] = "Vxexec.exe lock\n";
constexpr std::size_t kMostRead = 4096;  // a lock file is a few lines
constexpr auto kSlice = std::chrono::milliseconds(50);

std::mutex g_lock;
std::string g_script;
// The lock files this process holds, by device and inode: a second transfer of the run to the
// same file fails at once rather than waiting for a lock that its own run holds.
std::set<std::pair<dev_t, ino_t>> g_held;

std::string Hex64(std::uint64_t n) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
  return text;
}

// FNV-1a: the same name gives the same hash in every run of every build.
std::uint64_t NameHash(const std::string& name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Whether `path` still names the file open as `fd` (its holder removes it when done).
bool StillNamed(int fd, const fs::path& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::string ReadSome(int fd) {
  std::string text(kMostRead, '\0');
  const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

// "pid 1234, script /home/me/job.ftp", from a lock file's contents; empty when they are no
// holder's.
std::string HolderOf(const std::string& text) {
  if (text.rfind(kSignature, 0) != 0) return {};
  std::string out;
  std::size_t at = sizeof kSignature - 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    for (const char* key : {"pid ", "script "}) {
      if (line.rfind(key, 0) == 0) out += (out.empty() ? "" : ", ") + EscapeControls(line);
    }
    at = end + 1;
  }
  return out;
}

int OpenLockFile(const fs::path& path, bool create) {
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = ::open(path.c_str(), O_RDWR | flags, static_cast<mode_t>(NewFileMode()));
  // Another user's, left over: a lock needs no right to write.
  if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_RDONLY | flags);
  return fd;
}

}  // namespace

void SetLockHolderScript(const std::string& script) {
  const std::lock_guard guard(g_lock);
  g_script = script;
}

fs::path LockFileOf(const fs::path& local) {
  constexpr std::size_t kNameMax = 255;
  const std::string name = local.filename().string();
  std::string lockName = "." + name + ".vxlock";
  if (lockName.size() > kNameMax) lockName = ".vxlock-" + Hex64(NameHash(name));
  return local.parent_path() / lockName;
}

bool IsLockFileName(const std::string& name) {
  constexpr std::string_view kEnd = ".vxlock";
  return (name.size() > kEnd.size() + 1 && name.front() == '.' && name.ends_with(kEnd)) ||
         name.starts_with(".vxlock-");
}

TargetLock::TargetLock(TargetLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)) {}

TargetLock& TargetLock::operator=(TargetLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
    m_path = std::move(other.m_path);
  }
  return *this;
}

TargetLock TargetLock::Acquire(const fs::path& local, const Wait& wait) {
  const fs::path path = LockFileOf(local);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::seconds(std::max<long>(wait.timeoutSeconds, 0));
  auto refuse = [&](const std::string& why) {
    throw std::runtime_error("cannot lock " + local.string() + " for writing: " + why);
  };
  for (;;) {
    ThrowIfStopped();
    const int fd = OpenLockFile(path, true);
    if (fd < 0) {
      const int error = errno;
      std::error_code ignored;
      if (error == ENOENT && !fs::is_directory(path.parent_path(), ignored))
        throw std::runtime_error("the local folder " + path.parent_path().string() +
                                 " does not exist");
      refuse(path.string() + ": " + std::strerror(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      refuse(path.string() + " is not a file");
    }
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    auto heldHere = [&] {
      const std::lock_guard guard(g_lock);
      return g_held.contains(id);
    };
    bool locked = false;
    while (!heldHere() && !(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline) {
      try {
        if (wait.whileWaiting) wait.whileWaiting();
        SleepUnlessStopped(kSlice);
      } catch (const RunStopped&) {
        ::close(fd);
        throw;
      }
    }
    if (!locked && heldHere()) {
      ::close(fd);
      throw std::runtime_error("another transfer of this run writes " + local.string() +
                               " at the same time (two sources for one file); it was not "
                               "written again");
    }
    // A file system that keeps no locks (an NFS mount without its lock service) has the download
    // go on unlocked, as it did before there were locks, rather than fail.
    if (!locked && (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)) locked = true;
    if (!locked) {
      const int error = errno;
      const std::string holder = HolderOf(ReadSome(fd));
      ::close(fd);
      if (error != EWOULDBLOCK) refuse(std::strerror(error));
      throw std::runtime_error("the local file " + local.string() +
                               " is being written by another run (" +
                               (holder.empty() ? "it does not say which" : holder) + "); waited " +
                               std::to_string(std::max<long>(wait.timeoutSeconds, 0)) +
                               " s (TIMEOUT) for it to finish: this run did not write it");
    }
    if (!StillNamed(fd, path)) {  // its holder removed it on the way out: start again
      ::close(fd);
      continue;
    }
    TargetLock lock;
    lock.m_fd = fd;
    lock.m_path = path;
    std::string text = kSignature;
    {
      const std::lock_guard guard(g_lock);
      g_held.insert(id);
      text += "pid " + std::to_string(::getpid()) + "\n";
      if (!g_script.empty()) text += "script " + g_script + "\n";
    }
    // What a waiting run is told; a lock file this run may not write stays as it is.
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
    }
    return lock;
  }
}

void TargetLock::Release() {
  if (m_fd < 0) return;
  // Removed while still held, so that no run takes a lock on a file about to lose its name.
  if (StillNamed(m_fd, m_path)) ::unlink(m_path.c_str());
  struct stat st {};
  if (::fstat(m_fd, &st) == 0) {
    const std::lock_guard guard(g_lock);
    g_held.erase({st.st_dev, st.st_ino});
  }
  ::close(m_fd);
  m_fd = -1;
}

void RemoveStaleLockFile(const fs::path& path) {
  const int fd = OpenLockFile(path, false);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::size_t>(st.st_size) < kMostRead && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      StillNamed(fd, path) && ReadSome(fd).rfind(kSignature, 0) == 0) {
    ::unlink(path.c_str());
  }
  ::close(fd);
}
