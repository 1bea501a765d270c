#include "cli/FileCheck.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "script/CheckScriptSyntax.h"
#include "script/QuickLineCheck.h"
#include "script/Rules.h"
#include "script/ScriptFile.h"
#include "std/CodePage1252.h"

namespace {

// What each thread reads at a time: small enough to stay in the cache while it is checked, and
// few pages for a thread to touch first (with 256 KB, 1,000,000 lines took about a fifth longer
// on all processors).
constexpr std::size_t kChunkSize = 64 << 10;
// What a thread checking a file alone reads at a time: its pages are touched once, the chunk
// still fits the processor's own cache, and a quarter of the reads' costs are saved (with a
// 10,000,000-line script on one processor, about 5% of the time).
constexpr std::size_t kAloneChunkSize = 512 << 10;
// From this size on: a smaller file would spend more on the larger buffer's first page faults
// than it saves in reads.
constexpr std::size_t kAloneChunkFrom = 8 << 20;
// The parts the threads take in turn: small enough that the last to end does not keep the
// others waiting long, large enough that finding their bounds costs little.
constexpr std::size_t kPartSize = kSplitFileFrom / 2;
// A thread for each part, up to the processors the process may use: starting, waking and ending
// one takes some 20 to 40 microseconds, as long as checking about 0.2 MB, and a part takes 0.1
// ms or more. A file under two parts is checked by one thread alone.
constexpr std::size_t kLeastPerThread = kPartSize;
constexpr std::string_view kNulFault = "a NUL byte: the text after it is not read";

// The processors this process may run on (taskset, cgroups' cpusets), which may be fewer than
// the machine has: more threads than that only take turns.
std::size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

LineFault Fault(std::size_t line, std::string_view text, std::string_view why) {
  std::string shown = ShownLine(text);
  std::size_t column = 0;
  while (column < text.size() && static_cast<unsigned char>(text[column]) <= 32) ++column;
  std::string_view rule = rule::kNotAStatement;
  if (why == kNulFault) {
    rule = rule::kNulByte;
  } else if (why == kDialEntryNotFound) {
    rule = rule::kDialEntryUnknown;
  }
  return {line, std::move(shown), std::string(why), column, rule};
}

}  // namespace

std::string ShownLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(std::min(text.size(), kReportedLineLength) + 8);
  for (const char b : text.substr(0, kReportedLineLength)) {
    const auto byte = static_cast<unsigned char>(b);
    const char16_t c = Cp1252ToUnicode(byte);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 15];
    } else if (c < 0x80) {
      shown += static_cast<char>(c);
    } else if (c < 0x800) {
      shown += static_cast<char>(0xC0 | (c >> 6));
      shown += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      shown += static_cast<char>(0xE0 | (c >> 12));
      shown += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      shown += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  if (text.size() > kReportedLineLength) shown += "...";
  return shown;
}

namespace {

// An open regular file, read with pread so that several threads can read their parts of it at
// once. A file that shrinks while it is read just ends early.
class ScriptFileReader {
 public:
  explicit ScriptFileReader(const std::string& path)
      : m_path(path), m_fd(OpenRegularFile(path, m_size)) {}
  ~ScriptFileReader() { ::close(m_fd); }
  ScriptFileReader(const ScriptFileReader&) = delete;
  ScriptFileReader& operator=(const ScriptFileReader&) = delete;

  std::size_t Size() const { return m_size; }

  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  std::size_t Read(char* to, std::size_t count, std::size_t offset) const {
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(m_fd, to + done, count - done, static_cast<off_t>(offset + done));
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error("cannot read " + m_path + ": " + std::strerror(errno));
      }
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // The start of the first line that begins at or after `offset`: just after the next LF, which
  // always ends a line. The end of the file when there is none.
  std::size_t LineStartFrom(std::size_t offset) const {
    char buffer[4096];
    while (offset < m_size) {
      const std::size_t got = Read(buffer, sizeof buffer, offset);
      if (got == 0) break;
      if (const void* lf = std::memchr(buffer, '\n', got)) {
        return offset + static_cast<std::size_t>(static_cast<const char*>(lf) - buffer) + 1;
      }
      offset += got;
    }
    return m_size;
  }

 private:
  std::string m_path;
  std::size_t m_size = 0;
  int m_fd = -1;
};

// One thread's part of the file: whole lines from `begin` to `end`. Each in a cache line of its
// own, as its thread updates it as it goes.
struct alignas(64) PartResult {
  std::size_t lines = 0;  // lines checked: all of them, or up to the first fault or NUL byte
  std::vector<LineFault> faults;
  bool stopped = false;  // a fault (not `all`) or a NUL byte ended the check of this part
  bool nul = false;      // the part's text ends at a NUL byte, whose line is `lines`
  std::string nulLineStart;
  std::string error;  // a read failure
};

// Where a chunk of lines may end: after its last LF, or after a lone CR whose next byte is in the
// chunk; 0 when there is no line end to cut at.
std::size_t LastLineEnd(std::string_view chunk) {
  const std::size_t lf = chunk.rfind('\n');
  if (lf != std::string_view::npos) return lf + 1;
  for (std::size_t at = chunk.size(); at-- > 1;) {
    if (chunk[at - 1] == '\r' && chunk[at] != '\n') return at;
  }
  return 0;
}

// Checks the lines of `text`, which lies in a buffer that may be read up to `bufferEnd`; false
// when the part's check is over. With `more` (more text follows), lines at the end too few for a
// batch are left for the next call, with the text after them: `left` says how many bytes.
bool CheckLines(std::string_view text, const char* bufferEnd,
                const std::vector<std::string>& dialEntryNames, bool all, PartResult& part,
                bool more = false, std::size_t* left = nullptr) {
  // Most lines are told good in batches; the lines of a batch that could not be vouched for are
  // looked at one by one, at a glance first and then by the full check, up to a NUL byte, which
  // ends the text (no batch vouches for lines past one).
  for (std::string_view rest = text; !rest.empty();) {
    const SurelyGoodRun run = CountSurelyGoodLines(
        rest, static_cast<std::size_t>(bufferEnd - rest.data()), true, dialEntryNames);
    part.lines += run.lines;
    const std::size_t after = rest.size() - run.bytes;
    if (more && run.unsure == after && after < kSurelyGoodBatch) {
      *left = after;
      return true;
    }
    const std::string_view unsure = rest.substr(run.bytes, run.unsure);
    rest.remove_prefix(run.bytes + run.unsure);
    const std::size_t nul = unsure.find('\0');
    const std::string_view before = unsure.substr(0, nul);
    ForEachScriptLine(before, [&](std::string_view line) {
      const auto readable = static_cast<std::size_t>(bufferEnd - line.data());
      if (LineSurelyGood(line, readable)) {
        ++part.lines;
        return true;
      }
      const LineVerdict v = CheckScriptLine(line, dialEntryNames, readable);
      if (v.faulty) {
        part.faults.push_back(Fault(part.lines, line, v.text));
        if (!all) {
          part.stopped = true;
          return false;
        }
      }
      ++part.lines;
      return true;
    });
    if (part.stopped) return false;
    if (nul == std::string_view::npos) continue;
    // The line that holds the NUL byte was counted when the text before the byte ended in it;
    // `unsure` begins where a line begins.
    const std::size_t lineStart = before.find_last_of("\r\n") + 1;  // npos + 1 is 0
    if (lineStart < before.size()) --part.lines;
    part.nul = true;
    part.nulLineStart = std::string(before.substr(lineStart));
    part.stopped = true;
    return false;
  }
  return true;
}

// Reading into memory aligned to 64 bytes: the kernel copies from the page cache several times
// faster than to a destination 16 bytes off (seen on AMD processors).
constexpr std::size_t kReadAlignment = 64;
// Room kept past the text, so that a keyword near its end is loaded as fast as any other.
constexpr std::size_t kPastText = 32;

char* AlignUp(char* p) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  return p + ((kReadAlignment - address % kReadAlignment) % kReadAlignment);
}

// Room for a thread's chunks: its share of one block allocated for all threads at once (so that
// a thread allocates nothing as it starts, and the block's pages are first touched by the
// threads that use them, each its own), or its own memory once a line longer than that share is
// carried over.
class PartBuffer {
 public:
  PartBuffer(char* share, std::size_t size) : m_data(share), m_size(size) {}

  char* Data() const { return m_data; }
  const char* End() const { return m_data + m_size; }

  // Makes room for `size` bytes, keeping the `count` bytes at `kept`; gives where those are now.
  char* Reserve(std::size_t size, char* kept, std::size_t count) {
    if (size <= m_size) return kept;
    std::vector<char> bigger(size);
    if (count > 0) std::memcpy(bigger.data(), kept, count);
    m_own.swap(bigger);
    m_data = m_own.data();
    m_size = m_own.size();
    return m_data;
  }

 private:
  char* m_data;
  std::size_t m_size;
  std::vector<char> m_own;
};

// A part's buffer holds a chunk and, besides it, alignment, the room past it and the start of a
// line carried over from the chunk before, up to this long, before it needs memory of its own.
constexpr std::size_t kPartBufferRoom = 8192;

void CheckPart(const ScriptFileReader& file, std::size_t chunkSize, std::size_t begin,
               std::size_t end, const std::vector<std::string>& dialEntryNames, bool all,
               PartBuffer& buffer, PartResult& part) {
  try {
    // The bytes of a line not yet ended, and where they are; moved to just before the next read.
    std::size_t carry = 0;
    char* carried = nullptr;
    for (std::size_t at = begin; at < end || carry > 0;) {
      const std::size_t want = std::min(chunkSize, end - at);
      // Room for the carried bytes before an aligned read, and past the text.
      const std::size_t readAt = (carry + kReadAlignment - 1) / kReadAlignment * kReadAlignment;
      carried = buffer.Reserve(kReadAlignment + readAt + want + kPastText, carried, carry);
      char* const base = AlignUp(buffer.Data());
      char* const read = base + readAt;
      if (carry > 0) std::memmove(read - carry, carried, carry);
      const std::size_t got = want > 0 ? file.Read(read, want, at) : 0;
      at += got;
      const bool last = got == 0 || at >= end;
      std::string_view text(read - carry, carry + got);
      std::size_t cut = last ? text.size() : LastLineEnd(text);
      // Lines too few for a batch at the chunk's end wait for the next chunk, so that all but the
      // part's last few are told in batches.
      std::size_t left = 0;
      if (!CheckLines(text.substr(0, cut), buffer.End(), dialEntryNames, all, part, !last, &left)) {
        return;
      }
      cut -= left;
      carry = text.size() - cut;
      carried = const_cast<char*>(text.data()) + cut;
      if (last) break;
    }
  } catch (const std::exception& e) {
    part.error = e.what();
  }
}

// The parts of one file, which the threads checking it take in turn: a thread that starts late,
// or that the scheduler leaves waiting, takes fewer, so that none holds up the others by more
// than one part.
struct PartsOfFile {
  const ScriptFileReader& file;
  const std::vector<std::string>& dialEntryNames;
  bool all;
  std::size_t partSize;   // each part begins at the first line start at or after i * partSize
  std::size_t chunkSize;  // what a thread reads at a time
  std::unique_ptr<char[]> buffers;   // chunkSize + kPartBufferRoom for each thread
  std::vector<PartResult> results;   // for each part
  std::atomic<std::size_t> next{0};  // the next part to take
  // The first part known to end the text (a fault, when not `all`, a NUL byte or an error):
  // later ones are not read.
  std::atomic<std::size_t> endsAt{std::numeric_limits<std::size_t>::max()};
  std::atomic<int> go{0};  // the gate the threads wait at
};

// Checks parts as they come, with the `thread`th buffer. A part's bounds are found by the thread
// that takes it (as the part before's end is found by its own), so that no thread reads for all
// of them before any begins; a file that changes meanwhile may be reported on wrong lines, but
// is never read out of its parts.
void CheckPartsInTurn(PartsOfFile& parts, std::size_t thread) {
  const std::size_t bufferSize = parts.chunkSize + kPartBufferRoom;
  PartBuffer buffer(parts.buffers.get() + thread * bufferSize, bufferSize);
  const std::size_t count = parts.results.size();
  const std::size_t size = parts.file.Size();
  auto start = [&](std::size_t i) {
    return i == 0 ? 0 : i == count ? size : parts.file.LineStartFrom(i * parts.partSize - 1);
  };
  for (std::size_t i = parts.next.fetch_add(1); i < count && i <= parts.endsAt.load();
       i = parts.next.fetch_add(1)) {
    PartResult& result = parts.results[i];
    try {
      const std::size_t begin = start(i);
      CheckPart(parts.file, parts.chunkSize, begin, std::max(begin, start(i + 1)),
                parts.dialEntryNames, parts.all, buffer, result);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
    if (!result.stopped && result.error.empty()) continue;
    for (std::size_t ends = parts.endsAt.load();
         i < ends && !parts.endsAt.compare_exchange_weak(ends, i);) {
    }
  }
}

struct ThreadOfParts {
  PartsOfFile* parts = nullptr;
  std::size_t thread = 0;
};

void* RunThreadOfParts(void* arg) {
  const auto& own = *static_cast<const ThreadOfParts*>(arg);
  own.parts->go.wait(0);
  CheckPartsInTurn(*own.parts, own.thread);
  return nullptr;
}

// Checks the parts on `threads` threads, this one among them. The other threads are all started
// before any begins: starting a thread maps its stack, which waits for the page faults and reads
// of those already at work, so that starting them as they go takes ever longer. Once they wait
// at the gate, being woken sends each to an idle processor at once (a new thread may stay on the
// processor of the thread that started it until the scheduler moves it, which can take
// milliseconds). A thread that cannot be started is done without.
void CheckParts(PartsOfFile& parts, std::size_t threads) {
  std::vector<pthread_t> started;
  std::vector<ThreadOfParts> own(threads);
  started.reserve(threads);
  for (std::size_t t = 1; t < threads; ++t) {
    own[t] = {&parts, t};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, RunThreadOfParts, &own[t]) == 0) {
      started.push_back(thread);
    }
  }
  parts.go.store(1);
  parts.go.notify_all();
  CheckPartsInTurn(parts, 0);
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
}

// The faults of the parts in order: a fault (not `all`) or a NUL byte ends the text there.
std::vector<LineFault> Assembled(std::vector<PartResult>& parts) {
  std::vector<LineFault> faults;
  std::size_t linesBefore = 0;
  for (PartResult& part : parts) {
    if (!part.error.empty()) throw std::runtime_error(part.error);
    for (LineFault& f : part.faults) {
      f.line += linesBefore;
      faults.push_back(std::move(f));
    }
    if (part.nul) faults.push_back(Fault(linesBefore + part.lines, part.nulLineStart, kNulFault));
    if (part.stopped) break;
    linesBefore += part.lines;
  }
  return faults;
}

}  // namespace

std::vector<LineFault> CheckScriptFile(const std::string& path,
                                       const std::vector<std::string>& dialEntryNames, bool all) {
  const ScriptFileReader file(path);
  const std::size_t threads =
      std::clamp<std::size_t>(file.Size() / kLeastPerThread, 1, UsableProcessors());
  const std::size_t partSize = threads == 1 ? std::max<std::size_t>(file.Size(), 1) : kPartSize;
  const std::size_t chunkSize =
      threads == 1 && file.Size() >= kAloneChunkFrom ? kAloneChunkSize : kChunkSize;
  PartsOfFile parts{
      file,
      dialEntryNames,
      all,
      partSize,
      chunkSize,
      std::make_unique_for_overwrite<char[]>(threads * (chunkSize + kPartBufferRoom)),
      std::vector<PartResult>(std::max<std::size_t>((file.Size() + partSize - 1) / partSize, 1))};
  CheckParts(parts, threads);
  return Assembled(parts.results);
}

std::vector<LineFault> CheckScriptText(std::string_view bytes,
                                       const std::vector<std::string>& dialEntryNames, bool all) {
  // Room past the text, as a read into CheckPart's buffer leaves it.
  std::string padded(bytes);
  padded.append(kPastText, '\0');
  std::vector<PartResult> parts(1);
  CheckLines(std::string_view(padded.data(), bytes.size()), padded.data() + padded.size(),
             dialEntryNames, all, parts[0]);
  return Assembled(parts);
}
