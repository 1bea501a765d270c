#include "runner/LocalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

#include "runner/StopSignal.h"
#include "runner/TargetLock.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFileBuffer = 1 << 20;
constexpr std::uint64_t kWriteBehindStep = 8u << 20;

[[noreturn]] void Refuse(const char* verb, const fs::path& path, int error) {
  throw std::runtime_error(std::string("cannot ") + verb + " " + path.string() + ": " +
                           std::strerror(error));
}

// Whether the file was last changed longer than `age` ago (not followed when a link).
bool OldEnough(const fs::path& path, std::chrono::seconds age) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 &&
         std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >
             age;
}

}  // namespace

File OpenFile(const fs::path& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  if (!f) Refuse(mode[0] == 'r' ? "open" : "write", path, errno);
  // A file read here is only ever sent: each of libcurl's requests for a block goes straight
  // from the file into its buffer. A written file gathers libcurl's blocks into larger writes.
  if (mode[0] == 'r') {
    std::setvbuf(f.get(), nullptr, _IONBF, 0);
  } else {
    std::setvbuf(f.get(), nullptr, _IOFBF, kFileBuffer);
  }
  return f;
}

File CreatePartialFile(const fs::path& local, fs::path& partial) {
  constexpr std::size_t kNameMax = 255;
  const std::string name = local.filename().string();
  const std::string shortName = ".vxpart-XXXXXX";
  const std::string longName = "." + name + shortName;
  std::string path =
      (local.parent_path() / (longName.size() <= kNameMax ? longName : shortName)).string();
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    throw std::runtime_error("cannot create a temporary file beside " + local.string() + ": " +
                             std::strerror(errno));
  }
  partial = path;
  ::flock(fd, LOCK_EX | LOCK_NB);  // new and exclusive: no one else can hold it
  File f(fdopen(fd, "wb"));
  if (!f) {
    const int error = errno;
    ::close(fd);
    fs::remove(partial);
    Refuse("write", local, error);
  }
  std::setvbuf(f.get(), nullptr, _IOFBF, kFileBuffer);
  return f;
}

File ReopenPartialFile(const fs::path& partial) {
  const int fd = ::open(partial.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {  // another run goes on with it
    ::close(fd);
    return nullptr;
  }
  File f(fdopen(fd, "ab"));
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  std::setvbuf(f.get(), nullptr, _IOFBF, kFileBuffer);
  return f;
}

void RemoveStalePartials(const fs::path& local) {
  // Each folder is looked through once a run: before the run's first download into it, when none
  // of the run's own temporary files lie there yet.
  static std::mutex lock;
  static std::set<fs::path> seen;
  const fs::path folder = local.parent_path();
  {
    const std::lock_guard guard(lock);
    if (!seen.insert(folder).second) return;
  }
  // A file only just made may not be locked yet; one this old that no one holds is left over.
  constexpr auto kOldEnough = std::chrono::seconds(10);
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (IsLockFileName(name)) {
      if (OldEnough(e.path(), kOldEnough)) RemoveStaleLockFile(e.path());
      continue;
    }
    if (name.empty() || name.front() != '.' || name.find(".vxpart-") == std::string::npos) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool old =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) >
            kOldEnough;
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(e.path().c_str());
    ::close(fd);  // and with it the lock
  }
}

void CloseFile(File& f, const fs::path& shown, bool sync) {
  std::FILE* raw = f.release();
  int error = 0;
  if (std::fflush(raw) != 0 || std::ferror(raw) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && sync && ::fdatasync(fileno(raw)) != 0) error = errno;
  if (std::fclose(raw) != 0 && error == 0) error = errno;
  if (error != 0) Refuse("write", shown, error);
}

std::int64_t SizeOf(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

std::string LocalSourceProblem(const fs::path& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) return {};
  // A folder handed over as a parameter (a Send-To entry offers folders too) is not missing.
  if (fs::is_directory(path, ec)) return path.string() + " is a folder (SENDTREE sends folders)";
  return "the local file " + path.string() + " does not exist";
}

unsigned NewFileMode() {
  static const mode_t kMode = [] {
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return kMode;
}

void FileSink::Write(const char* data, std::size_t size) {
  ThrowIfStopped();  // a stop ends the transfer here; the caller removes the temporary file
  errno = 0;
  if (std::fwrite(data, 1, size, m_file) != size) Refuse("write", m_shown, errno ? errno : EIO);
  m_written += size;
  if (m_meter != nullptr) m_meter->Moved(m_base + m_written);
  if (m_writeBehind && m_written - m_started >= kWriteBehindStep) WriteBehind();
}

void FileSink::WriteBehind() {
  if (std::fflush(m_file) != 0) Refuse("write", m_shown, errno ? errno : EIO);
  const int fd = fileno(m_file);
  const auto before = static_cast<off64_t>(m_before);
  const auto from = static_cast<off64_t>(m_started);
  const auto to = static_cast<off64_t>(m_written);
  // Starts writing the new part, and waits for the part before it: the file's dirty pages stay
  // bounded, and the disk works while the network does.
  ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
  if (from > before) {
    ::sync_file_range(
        fd, before, from - before,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  }
  m_before = m_started;
  m_started = m_written;
}

bool FileSource::Rewind() {
  if (m_start < 0 || ::fseeko(m_file, m_start, SEEK_SET) != 0) return false;
  std::clearerr(m_file);
  m_read = m_base;
  if (m_meter != nullptr) m_meter->Moved(m_read);
  return true;
}

std::size_t FileSource::Read(char* data, std::size_t room) {
  ThrowIfStopped();
  const std::size_t n = std::fread(data, 1, room, m_file);
  if (n == 0 && std::ferror(m_file)) Refuse("read", m_shown, errno ? errno : EIO);
  m_read += n;
  if (m_meter != nullptr) m_meter->Moved(m_read);
  return n;
}
