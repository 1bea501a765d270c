#include "script/ScriptFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

std::vector<std::string_view> SplitScriptLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  ForEachScriptLine(bytes, [&lines](std::string_view line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

std::vector<std::string> SplitScriptBytes(std::string_view bytes) {
  std::vector<std::string_view> views = SplitScriptLines(bytes);
  return {views.begin(), views.end()};
}

std::string JoinScriptLines(const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

std::optional<size_t> NulByteLine(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return std::nullopt;
  const std::string_view before = bytes.substr(0, nul);
  const size_t lines = SplitScriptLines(before).size();
  const bool startsALine = before.empty() || before.back() == '\n' || before.back() == '\r';
  return startsALine ? lines : lines - 1;
}

int OpenRegularFile(const std::string& path, std::size_t& size) {
  // Not blocking: opening a FIFO would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    throw std::runtime_error(path + (folder ? std::string(" is a folder, not a script")
                                            : std::string(" ") + kNotARegularFile));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

std::string ReadFileBytes(const std::string& path) {
  std::size_t size = 0;
  const int fd = OpenRegularFile(path, size);
  std::string bytes;
  bytes.reserve(size);
  // Aligned: the kernel copies from the page cache several times faster into memory aligned to
  // 64 bytes than into memory 16 bytes off (seen on AMD processors).
  alignas(64) char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path + ": " + std::strerror(error));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}
