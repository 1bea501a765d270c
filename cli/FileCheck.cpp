#include "cli/FileCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "script/CheckScriptSyntax.h"
#include "script/ScriptFile.h"
#include "std/EscapeControls.h"

namespace {

constexpr std::size_t kBlockSize = 4 << 20;
constexpr std::string_view kNulFault = "a NUL byte: the text after it is not read";

struct BlockResult {
  std::size_t lines = 0;  // lines the block holds; all of them, or up to the first fault
  std::vector<LineFault> faults;
  bool stopped = false;  // a fault ended the check of this block (not `all`)
};

LineFault Fault(std::size_t line, std::string_view text, std::string_view why) {
  const bool cut = text.size() > kReportedLineLength;
  std::string shown = EscapeControls(text.substr(0, kReportedLineLength));
  if (cut) shown += "...";
  return {line, std::move(shown), std::string(why)};
}

BlockResult CheckBlock(std::string_view text, const std::vector<std::string>& dialEntryNames,
                       bool all) {
  BlockResult result;
  ForEachScriptLine(text, [&](std::string_view line) {
    const LineVerdict v = CheckScriptLine(line, dialEntryNames);
    if (v.faulty) {
      result.faults.push_back(Fault(result.lines, line, v.text));
      if (!all) {
        result.stopped = true;
        return false;
      }
    }
    ++result.lines;
    return true;
  });
  return result;
}

// Where a block may end: after its last LF, or after a lone CR whose next byte is in the block;
// 0 when there is no line end to cut at.
std::size_t LastLineEnd(std::string_view block) {
  const std::size_t lf = block.rfind('\n');
  if (lf != std::string_view::npos) return lf + 1;
  for (std::size_t at = block.size(); at-- > 1;) {
    if (block[at - 1] == '\r' && block[at] != '\n') return at;
  }
  return 0;
}

// A block of the file in memory that is never initialised before it is read into, and is reused.
struct Block {
  std::unique_ptr<char[]> data;
  std::size_t capacity = 0;
  std::size_t size = 0;

  std::string_view View() const { return {data.get(), size}; }
  void Reserve(std::size_t wanted) {
    if (wanted <= capacity) return;
    // Room for a block and the start of a line carried over, so that a reused block keeps its
    // memory.
    wanted = std::max(wanted + wanted / 2, 2 * kBlockSize);
    std::unique_ptr<char[]> grown(new char[wanted]);
    if (size > 0) std::memcpy(grown.get(), data.get(), size);
    data = std::move(grown);
    capacity = wanted;
  }
  void Append(const char* bytes, std::size_t count) {
    Reserve(size + count);
    if (count > 0) std::memcpy(data.get() + size, bytes, count);
    size += count;
  }
};

class Reader {
 public:
  explicit Reader(const std::string& path) : m_path(path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const bool folder = S_ISDIR(st.st_mode);
      ::close(m_fd);
      throw std::runtime_error(path + (folder ? " is a folder, not a script"
                                              : " is not a regular file (a device, FIFO or "
                                                "socket)"));
    }
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
  }
  ~Reader() { ::close(m_fd); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Fills `block` with the next whole lines, reusing its memory; empty at the end of the file.
  void Next(Block& block) {
    block.size = 0;
    block.Append(m_carry.data(), m_carry.size());
    m_carry.clear();
    for (;;) {
      if (!m_eof) {
        block.Reserve(block.size + kBlockSize);
        const std::size_t got = ReadSome(block.data.get() + block.size, kBlockSize);
        block.size += got;
        m_eof = got == 0;
      }
      if (m_eof) return;
      const std::size_t end = LastLineEnd(block.View());
      if (end > 0) {
        m_carry.assign(block.View().substr(end));
        block.size = end;
        return;
      }
    }
  }

 private:
  std::size_t ReadSome(char* to, std::size_t room) {
    for (;;) {
      const ssize_t n = ::read(m_fd, to, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        throw std::runtime_error("cannot read " + m_path + ": " + std::strerror(errno));
      }
    }
  }

  std::string m_path;
  int m_fd = -1;
  std::string m_carry;
  bool m_eof = false;
};

}  // namespace

std::vector<LineFault> CheckScriptFile(const std::string& path,
                                       const std::vector<std::string>& dialEntryNames, bool all) {
  Reader reader(path);
  const std::size_t inFlight = std::max(2u, std::thread::hardware_concurrency());
  struct Pending {
    Block block;
    bool hasNul = false;
    std::future<BlockResult> result;
  };
  std::deque<Pending> pending;
  std::vector<Block> spare;
  std::vector<LineFault> faults;
  std::size_t linesBefore = 0;
  bool done = false;   // a fault ended the check
  bool ended = false;  // the text ended: the end of the file, or a NUL byte
  while (!done && (!ended || !pending.empty())) {
    while (!ended && pending.size() < inFlight) {
      Block block;
      if (!spare.empty()) {
        block = std::move(spare.back());
        spare.pop_back();
      }
      reader.Next(block);
      if (block.size == 0) {
        ended = true;
        break;
      }
      const bool hasNul = block.View().find('\0') != std::string_view::npos;
      if (hasNul) ended = true;  // nothing after a NUL byte is read
      // The block stays where it is while its check runs (a deque never moves its elements).
      Pending& p = pending.emplace_back(Pending{std::move(block), hasNul, {}});
      p.result = std::async(std::launch::async, CheckBlock, p.block.View(),
                            std::cref(dialEntryNames), all);
    }
    if (pending.empty()) break;
    Pending& first = pending.front();
    BlockResult result = first.result.get();
    for (LineFault& f : result.faults) {
      f.line += linesBefore;
      faults.push_back(std::move(f));
    }
    if (result.stopped) done = true;
    if (first.hasNul && !done) {
      const std::optional<std::size_t> nul = NulByteLine(first.block.View());
      const std::string_view before = first.block.View().substr(0, first.block.View().find('\0'));
      const std::size_t lineStart = before.find_last_of("\r\n") + 1;  // npos + 1 is 0
      faults.push_back(Fault(linesBefore + nul.value_or(0), before.substr(lineStart), kNulFault));
      done = true;
    }
    linesBefore += result.lines;
    spare.push_back(std::move(first.block));  // its memory serves a later block
    pending.pop_front();
  }
  // Blocks still under way are abandoned: their futures wait for them as they go.
  return faults;
}
