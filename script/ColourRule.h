#pragma once

#include <string_view>
#include <vector>

// How the editor colours one line: comment lines red, the command word or label of command and
// label lines bold blue with the rest of the line in the window-text colour; other lines are left
// as they are. Columns are character positions in the untrimmed line.

enum class ColourKind { Other, Comment, Label, Command };
enum class SpanColour { Red, Blue, WindowText };
enum class SpanWeight { Unchanged, Bold, Regular };

struct ColourSpan {
  int start;
  int length;
  SpanColour colour;
  SpanWeight weight;
  bool operator==(const ColourSpan&) const = default;
};

struct ColourRule {
  ColourKind kind = ColourKind::Other;
  std::vector<ColourSpan> spans;  // empty for Other
};

ColourRule ColourRuleForLine(std::u16string_view line);

// The coloured command word of a trimmed, upper-cased line start, longest match first; empty when
// the line begins with no command word (and the terminator that word needs).
std::u16string_view MatchColourWord(std::u16string_view upperTrimmed);
