#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kDialEntryNotFound = "Dial entry not found!";

struct SyntaxCheckResult {
  bool SyntaxErrorFound = false;
  int SyntaxErrorLine = 0;      // 0-based; meaningful only when SyntaxErrorFound
  std::string SyntaxErrorText;  // empty for an unrecognised line
};

// Why one line is faulty: nothing for a good line, else the error text (empty for a line that
// begins with no keyword).
struct LineVerdict {
  bool faulty = false;
  std::string_view text;
};

// `readable`: how many bytes from line.data() may be read, as MatchCommand takes it.
LineVerdict CheckScriptLine(std::string_view line, const std::vector<std::string>& dialEntryNames,
                            std::size_t readable = 0);

// Stops at the first faulty line.
template <typename Lines>
SyntaxCheckResult CheckScriptSyntax(const Lines& lines,
                                    const std::vector<std::string>& dialEntryNames) {
  SyntaxCheckResult result;
  int index = 0;
  for (const auto& line : lines) {
    LineVerdict verdict = CheckScriptLine(line, dialEntryNames);
    if (verdict.faulty) {
      result.SyntaxErrorFound = true;
      result.SyntaxErrorLine = index;
      result.SyntaxErrorText = std::string(verdict.text);
      return result;
    }
    ++index;
  }
  return result;
}
