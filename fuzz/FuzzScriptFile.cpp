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
  // The batches vouch only for lines good at a glance, never past a NUL byte, and count them
  // right: the input among good lines, in a text long enough for several batches.
  {
    std::string text;
    while (text.size() < 3 * 4096) {
      for (int i = 0; i < 150; ++i) text += "  SEND \"a\" \"b\"\r\n";
      text += bytes;
      text += '\n';
    }
    const std::size_t length = text.size();
    text.append(64, 'E');
    for (const bool widest : {true, false}) {
      for (std::size_t at = 0; at < length;) {
        const std::string_view rest(text.data() + at, length - at);
        const SurelyGoodRun run = CountSurelyGoodLines(rest, text.size() - at, widest);
        if (run.bytes + run.unsure == 0 || run.bytes + run.unsure > rest.size()) __builtin_trap();
        if (run.bytes > 0) {
          if (rest[run.bytes - 1] != '\n') __builtin_trap();
          if (rest.substr(0, run.bytes).find('\0') != std::string_view::npos) __builtin_trap();
          const std::vector<std::string> vouched = SplitScriptBytes(rest.substr(0, run.bytes));
          if (vouched.size() != run.lines) __builtin_trap();
          for (const std::string& line : vouched) {
            if (!LineSurelyGood(line, line.size())) __builtin_trap();
          }
        }
        at += run.bytes + run.unsure;
      }
    }
  }
  // Written and read again, the lines come back unchanged.
  if (bytes.find('\0') == std::string_view::npos) {
    bool plain = true;
    for (const std::string& line : lines) plain = plain && line.find('\r') == std::string::npos;
    if (plain && SplitScriptBytes(JoinScriptLines(lines)) != lines) __builtin_trap();
  }
  return 0;
}
