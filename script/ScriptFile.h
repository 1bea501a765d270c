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

// Opens a regular file for reading (never waiting on a FIFO) and gives its size; throws
// std::runtime_error naming the file, also for a folder ("is a folder, not a script") and for
// anything that is not a regular file. The caller closes the descriptor.
int OpenRegularFile(const std::string& path, std::size_t& size);

// The whole of a regular file as bytes; throws std::runtime_error naming the file and the reason,
// also for a folder ("is a folder, not a script") and for anything that is not a regular file
// (a FIFO or a device could be endless, or never answer).
std::string ReadFileBytes(const std::string& path);

namespace script_file_detail {

// Bit i set where byte i of the 64 at `p` is an LF, a CR or a NUL: the bytes that end a line or
// the text.
inline uint64_t LineEndBits(const char* p) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i nul = _mm_setzero_si128();
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)),
                                     _mm_cmpeq_epi8(v, nul));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    const char c = p[i];
    bits |= static_cast<uint64_t>(c == '\n' || c == '\r' || c == '\0') << i;
  }
  return bits;
#endif
}

}  // namespace script_file_detail

template <typename F>
void ForEachScriptLine(std::string_view bytes, F&& f) {
  const char* data = bytes.data();
  const size_t n = bytes.size();
  size_t start = 0;  // where the line being read begins
  // Handles the byte at `i`, an LF, a CR or a NUL; false when the lines are over.
  auto end = [&](size_t i) {
    const char c = data[i];
    if (c == '\0') {
      if (i > start) f(std::string_view(data + start, i - start));
      start = n;
      return false;
    }
    // The LF of a CR LF: the CR has ended the line already.
    if (c == '\n' && i > 0 && data[i - 1] == '\r') {
      start = i + 1;
      return true;
    }
    const bool more = f(std::string_view(data + start, i - start));
    start = more ? i + 1 : n;
    return more;
  };
  size_t at = 0;
  // Whole blocks of 64 bytes, then the rest a byte at a time.
  for (; at + 64 <= n; at += 64) {
    for (uint64_t bits = script_file_detail::LineEndBits(data + at); bits != 0; bits &= bits - 1) {
      if (!end(at + static_cast<size_t>(__builtin_ctzll(bits)))) return;
    }
  }
  for (; at < n; ++at) {
    const char c = data[at];
    if ((c == '\n' || c == '\r' || c == '\0') && !end(at)) return;
  }
  if (start < n) f(std::string_view(data + start, n - start));
}
