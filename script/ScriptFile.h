#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Whether a CR stands anywhere but right before an LF; a pass the compiler can vectorise.
inline bool HasLoneCr(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t lone = 0;
  for (size_t i = 0; i + 1 < n; ++i) lone += (b[i] == '\r') & (b[i + 1] != '\n');
  return lone > 0 || (n > 0 && b[n - 1] == '\r');
}

template <typename F>
void ForEachScriptLine(std::string_view bytes, F&& f) {
  if (bytes.empty()) return;
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    bytes = bytes.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - bytes.data()));
  }
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  if (!HasLoneCr(bytes)) {
    // Only LF and CR LF end lines: one search a line.
    while (p < end) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      const char* stop = lf ? static_cast<const char*>(lf) : end;
      const char* lineEnd = lf && stop > p && stop[-1] == '\r' ? stop - 1 : stop;
      if (!f(std::string_view(p, static_cast<size_t>(lineEnd - p)))) return;
      if (!lf) return;
      p = stop + 1;
    }
    return;
  }
  const char* nextLf = nullptr;  // the next LF at or after p, or end; found once per LF
  while (p < end) {
    if (nextLf == nullptr || nextLf < p) {
      const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
      nextLf = lf ? static_cast<const char*>(lf) : end;
    }
    const void* cr = std::memchr(p, '\r', static_cast<size_t>(nextLf - p));
    const char* stop = cr ? static_cast<const char*>(cr) : nextLf;
    if (!f(std::string_view(p, static_cast<size_t>(stop - p)))) break;
    if (stop == end) break;
    p = stop + 1;
    if (*stop == '\r' && p < end && *p == '\n') ++p;
  }
}
