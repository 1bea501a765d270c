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

std::size_t MarkerScanner::Feed(std::string_view block, std::size_t offset) {
  if (m_marker.empty()) return std::string_view::npos;
  // The progress steps for the scanned offsets in [from, to) that are multiples of 1000.
  auto steps = [this](std::size_t from, std::size_t to) {
    if (!m_advance || to <= from) return;
    for (std::size_t n = (to + 999) / 1000 - (from + 999) / 1000; n > 0; --n) m_advance();
  };
  for (std::size_t i = 0; i < block.size();) {
    if (m_matched == 0) {
      // Straight to the next byte that can begin the marker.
      const void* hit = std::memchr(block.data() + i, m_marker[0], block.size() - i);
      const std::size_t next =
          hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - block.data())
              : block.size();
      steps(offset + i, offset + next + (hit ? 1 : 0));
      if (!hit) return std::string_view::npos;
      m_found = offset + next;
      m_matched = 1;
      i = next + 1;
    } else if (block[i] != m_marker[m_matched]) {
      m_matched = 0;  // the byte that differed is not examined again
      ++i;
    } else {
      ++m_matched;
      ++i;
    }
    if (m_matched == m_marker.size()) {
      m_matched = 0;
      return m_found;
    }
  }
  return std::string_view::npos;
}

namespace {

void CheckRoom(std::string_view marker, std::string_view value, std::size_t room,
               const std::string& name) {
  if (value.size() > room) {
    throw std::runtime_error("the value for " + std::string(marker) + " in " + name + " has " +
                             std::to_string(value.size()) + " bytes; the slot holds " +
                             std::to_string(room));
  }
}

void CheckEnd(std::string_view marker, std::size_t found, std::string_view value, std::size_t size,
              const std::string& name) {
  if (found + value.size() > size) {
    throw std::runtime_error("the value for " + std::string(marker) + " in " + name +
                             " would reach past the end of the file");
  }
}

}  // namespace

bool WriteMarkerSlot(const std::string& path, std::string_view marker, std::size_t start,
                     std::string_view value, std::size_t room,
                     const std::function<void()>& advance) {
  if (marker.empty()) return false;
  CheckRoom(marker, value, room, path);
  const OpenFile file(path);
  std::vector<char> block(kBlockSize);
  MarkerScanner scanner(marker, advance);
  for (std::size_t offset = start + 1;;) {
    const std::size_t got = file.Read(block.data(), block.size(), offset);
    if (got == 0) return false;
    const std::size_t found = scanner.Feed(std::string_view(block.data(), got), offset);
    if (found != std::string_view::npos) {
      CheckEnd(marker, found, value, file.Size(), path);
      file.Write(value, found);
      return true;
    }
    offset += got;
  }
}

std::size_t FillMarkerSlot(std::span<char> bytes, std::string_view marker, std::size_t start,
                           std::string_view value, std::size_t room, const std::string& name,
                           const std::function<void()>& advance) {
  if (marker.empty() || start + 1 >= bytes.size()) return std::string::npos;
  CheckRoom(marker, value, room, name);
  MarkerScanner scanner(marker, advance);
  const std::string_view view(bytes.data(), bytes.size());
  const std::size_t found = scanner.Feed(view.substr(start + 1), start + 1);
  if (found == std::string_view::npos) return std::string::npos;
  CheckEnd(marker, found, value, bytes.size(), name);
  std::memcpy(bytes.data() + found, value.data(), value.size());
  return found + value.size();
}

std::vector<std::size_t> FillMarkerSlots(std::span<char> bytes, std::span<const SlotValue> values,
                                         std::size_t start, std::size_t room,
                                         const std::string& name,
                                         const std::function<void()>& advance) {
  const std::string_view view(bytes.data(), bytes.size());
  std::vector<std::size_t> found;
  for (const SlotValue& slot : values) {
    CheckRoom(slot.marker, slot.value, room, name);
    std::size_t at = std::string_view::npos;
    if (!slot.marker.empty() && start + 1 < bytes.size()) {
      MarkerScanner scanner(slot.marker, advance);
      at = scanner.Feed(view.substr(start + 1), start + 1);
    }
    if (at == std::string_view::npos) {
      throw std::runtime_error(name + " has no slot " + std::string(slot.marker));
    }
    CheckEnd(slot.marker, at, slot.value, bytes.size(), name);
    found.push_back(at);
  }
  std::vector<std::size_t> behind;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::memcpy(bytes.data() + found[i], values[i].value.data(), values[i].value.size());
    behind.push_back(found[i] + values[i].value.size());
  }
  return behind;
}
