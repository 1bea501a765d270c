#include "integration/MarkerSlot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 << 10;

class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : m_path(path) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fd < 0) Fail("cannot open");
  }
  ~OpenFile() { ::close(m_fd); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  std::size_t Read(char* to, std::size_t count, std::size_t offset) const {
    for (;;) {
      const ssize_t n = ::pread(m_fd, to, count, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail("cannot read");
    }
  }

  void Write(std::string_view bytes, std::size_t offset) const {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) Fail("cannot write");
      bytes.remove_prefix(static_cast<std::size_t>(n));
      offset += static_cast<std::size_t>(n);
    }
  }

  std::size_t Size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) Fail("cannot read");
    return static_cast<std::size_t>(st.st_size);
  }

  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + m_path + ": " + std::strerror(errno));
  }

 private:
  std::string m_path;
  int m_fd = -1;
};

}  // namespace

bool WriteMarkerSlot(const std::string& path, std::string_view marker, std::size_t start,
                     std::string_view value, std::size_t room,
                     const std::function<void()>& advance) {
  if (marker.empty()) return false;
  if (value.size() > room) {
    throw std::runtime_error("the value for " + std::string(marker) + " in " + path + " has " +
                             std::to_string(value.size()) + " bytes; the slot holds " +
                             std::to_string(room));
  }
  const OpenFile file(path);
  std::vector<char> block(kBlockSize);
  std::size_t matched = 0;  // marker bytes matched so far; 0 while scanning
  std::size_t found = 0;    // where the marker under way begins
  for (std::size_t offset = start + 1;;) {
    const std::size_t got = file.Read(block.data(), block.size(), offset);
    if (got == 0) return false;
    for (std::size_t i = 0; i < got; ++i) {
      const std::size_t p = offset + i;
      const char byte = block[i];
      if (matched > 0) {
        if (byte != marker[matched]) {
          matched = 0;  // the byte that differed is not examined again
          continue;
        }
        ++matched;
      } else {
        if (advance && p % 1000 == 0) advance();
        if (byte != marker[0]) continue;
        found = p;
        matched = 1;
      }
      if (matched == marker.size()) {
        if (found + value.size() > file.Size()) {
          throw std::runtime_error("the value for " + std::string(marker) + " in " + path +
                                   " would reach past the end of the file");
        }
        file.Write(value, found);
        return true;
      }
    }
    offset += got;
  }
}
