// A script file's bytes: splitting into lines, finding a NUL byte, and the line check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/CheckScriptSyntax.h"
#include "script/CommandTable.h"
#include "script/QuickLineCheck.h"
#include "script/ScriptFile.h"
#include "std/TrimControl.h"

namespace {

// The file format's rules, one byte at a time: CR LF, a lone CR and a lone LF end a line, a final
// line end yields no extra line, a NUL ends the text.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < bytes.size() && bytes[i] != '\0'; ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitScriptBytes(bytes);
  if (lines != ReferenceLines(bytes)) __builtin_trap();
  if (const std::optional<size_t> nul = NulByteLine(bytes); nul && *nul > lines.size()) {
    __builtin_trap();  // the NUL's line is one of the lines read, or the one after the last
  }
  const std::vector<std::string> dialEntries = {"Office"};
  for (const std::string& line : lines) {
    const LineVerdict verdict = CheckScriptLine(line, dialEntries);
    // The quick look never calls a line good that the full check finds faulty, whether the
    // keyword is loaded from a larger buffer or copied.
    const std::string padded = line + std::string(32, 'E');
    if (verdict.faulty &&
        (LineSurelyGood(line, line.size()) ||
         LineSurelyGood(std::string_view(padded).substr(0, line.size()), padded.size()))) {
      __builtin_trap();
    }
    const std::string_view trimmed = TrimControl(line);
    if (MatchCommand(trimmed) != MatchCommandByScan(trimmed)) __builtin_trap();
  }
  // Written and read again, the lines come back unchanged.
  if (bytes.find('\0') == std::string_view::npos) {
    bool plain = true;
    for (const std::string& line : lines) plain = plain && line.find('\r') == std::string::npos;
    if (plain && SplitScriptBytes(JoinScriptLines(lines)) != lines) __builtin_trap();
  }
  return 0;
}
