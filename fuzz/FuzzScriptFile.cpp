// A script file's bytes: splitting into lines, finding a NUL byte, and the line check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/CheckScriptSyntax.h"
#include "script/ScriptFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitScriptBytes(bytes);
  if (const std::optional<size_t> nul = NulByteLine(bytes); nul && *nul > lines.size()) {
    __builtin_trap();  // the NUL's line is one of the lines read, or the one after the last
  }
  const std::vector<std::string> dialEntries = {"Office"};
  for (const std::string& line : lines) CheckScriptLine(line, dialEntries);
  // Written and read again, the lines come back unchanged.
  if (bytes.find('\0') == std::string_view::npos) {
    bool plain = true;
    for (const std::string& line : lines) plain = plain && line.find('\r') == std::string::npos;
    if (plain && SplitScriptBytes(JoinScriptLines(lines)) != lines) __builtin_trap();
  }
  return 0;
}
