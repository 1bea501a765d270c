#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A script file's bytes as lines: CR LF, a lone CR and a lone LF each end a line, a final line
// end yields no extra empty line, and a NUL byte ends the text.
std::vector<std::string_view> SplitScriptLines(std::string_view bytes);

// Calls `f` with each line, in order, without collecting them; stops when `f` returns false.
template <typename F>
void ForEachScriptLine(std::string_view bytes, F&& f);
std::vector<std::string> SplitScriptBytes(std::string_view bytes);

// Every line followed by CR LF, the last included.
std::string JoinScriptLines(const std::vector<std::string>& lines);

// The line (counted from 0) in which a NUL byte ends the text; nothing when there is none.
std::optional<size_t> NulByteLine(std::string_view bytes);

// What a NUL byte in a script is said to be, where the text ends.
inline constexpr char kNulByteFault[] = "a NUL byte: the text after it is not read";

// Bounds on what a script may take in: includes nested, include statements, and lines of all
// files together.
inline constexpr int kMaxIncludeDepth = 16;
inline constexpr std::size_t kMaxIncludes = 1000;
inline constexpr std::size_t kMaxProgramLines = 1'000'000;

// What a script or include that is no regular file is said to be, after its path.
inline constexpr char kNotARegularFile[] = "is not a regular file (a device, FIFO or socket)";

// Opens a regular file for reading (never waiting on a FIFO) and gives its size; throws
// std::runtime_error naming the file, also for a folder ("is a folder, not a script") and for
// anything that is not a regular file. The caller closes the descriptor.
int OpenRegularFile(const std::string& path, std::size_t& size);

// The whole of a regular file as bytes; throws std::runtime_error naming the file and the reason,
// also for a folder ("is a folder, not a script") and for anything that is not a regular file
// (a FIFO or a device could be endless, or never answer).
std::string ReadFileBytes(const std::string& path);

namespace script_file_detail {

// Bits i set where byte i of the 64 at `p` is an LF, a CR or a NUL.
struct LineEnds {
  uint64_t lf, cr, nul;
};

inline LineEnds LineEndBits(const char* p) {
  LineEnds ends{0, 0, 0};
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  auto bits = [](__m128i hit, int i) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
  };
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    ends.lf |= bits(_mm_cmpeq_epi8(v, lf), i);
    ends.cr |= bits(_mm_cmpeq_epi8(v, cr), i);
    ends.nul |= bits(_mm_cmpeq_epi8(v, nul), i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    ends.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    ends.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    ends.nul |= static_cast<uint64_t>(p[i] == '\0') << i;
  }
#endif
  return ends;
}

}  // namespace script_file_detail

template <typename F>
void ForEachScriptLine(std::string_view bytes, F&& f) {
  const char* data = bytes.data();
  const size_t n = bytes.size();
  size_t start = 0;  // where the line being read begins
  // Handles the byte at `i`: an LF, a NUL, or a CR that no LF follows. A CR that an LF follows
  // is left to the LF, so that a CR LF line costs one step; false when the lines are over.
  auto end = [&](size_t i) {
    const char c = data[i];
    if (c == '\0') {
      if (i > start) f(std::string_view(data + start, i - start));
      start = n;
      return false;
    }
    size_t length = i - start;
    if (c == '\n' && length > 0 && data[i - 1] == '\r') --length;  // the CR of a CR LF
    // A branch, not a select: the next line's start must not wait for this line's check.
    if (!f(std::string_view(data + start, length))) [[unlikely]] {
      start = n;
      return false;
    }
    start = i + 1;
    return true;
  };
  size_t at = 0;
  // Whole blocks of 64 bytes, then the rest a byte at a time.
  for (; at + 64 <= n; at += 64) {
    const script_file_detail::LineEnds ends = script_file_detail::LineEndBits(data + at);
    // The CRs followed by an LF, the last one's LF in the next block or past the text.
    const uint64_t lfNext =
        ends.lf >> 1 | static_cast<uint64_t>(at + 64 < n && data[at + 64] == '\n') << 63;
    uint64_t bits = ends.lf | ends.nul | (ends.cr & ~lfNext);
    for (; bits != 0; bits &= bits - 1) {
      if (!end(at + static_cast<size_t>(__builtin_ctzll(bits)))) return;
    }
  }
  for (; at < n; ++at) {
    const char c = data[at];
    const bool loneCr = c == '\r' && !(at + 1 < n && data[at + 1] == '\n');
    if ((c == '\n' || c == '\0' || loneCr) && !end(at)) return;
  }
  if (start < n) f(std::string_view(data + start, n - start));
}
