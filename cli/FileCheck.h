#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One faulty line of a script file, ready to print.
struct LineFault {
  std::size_t line = 0;    // counted from 0
  std::string text;        // cut at kReportedLineLength characters, control characters escaped
  std::string why;         // empty for a line that begins with no command
  std::size_t column = 0;  // where the line's first word begins, counted from 0, in bytes
  std::string_view rule;   // its id (script/Rules.h)
};

inline constexpr std::size_t kReportedLineLength = 200;

// A line of script bytes as a report shows it, in UTF-8: cut at kReportedLineLength characters
// ("..." after a cut), each character from Windows-1252, its control characters (C0, DEL, and the
// five bytes the code page leaves undefined, C1 codes in Unicode) written as "\x" and two hex
// digits.
std::string ShownLine(std::string_view text);

// From this size on a script file is split into parts that several threads check, when the
// process may use more than one processor; a smaller one is checked by one thread alone, as
// starting threads would cost more than they save.
inline constexpr std::size_t kSplitFileFrom = std::size_t{1} << 20;

// Checks a script file: every line (`all`) or up to the first faulty one. The file must be a
// regular file; from kSplitFileFrom bytes on it is split at line starts into parts that several
// threads read (never mapped, so a file that shrinks meanwhile just ends early) and check at
// once. A NUL byte ends the text: its line is a fault of its own. Throws std::runtime_error
// naming the file when it cannot be read.
std::vector<LineFault> CheckScriptFile(const std::string& path,
                                       const std::vector<std::string>& dialEntryNames, bool all);

// Checks a script held in memory (standard input, say) as CheckScriptFile checks a file.
std::vector<LineFault> CheckScriptText(std::string_view bytes,
                                       const std::vector<std::string>& dialEntryNames, bool all);
