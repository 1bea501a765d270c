#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "script/ColourRule.h"

// The character formatting of the editor's lines, kept beside the text as a rich-text control
// keeps it inside: formatting travels with the characters when text is inserted or removed, and a
// typed character takes the formatting of the character before it on its line. It is never part
// of the text's undo history.

enum class StyleColour : uint8_t { Default, Red, Blue, WindowText };

struct CharStyle {
  StyleColour colour = StyleColour::Default;
  bool bold = false;
  bool operator==(const CharStyle&) const = default;
};

struct StyleRun {
  int length;
  CharStyle style;
};

class LineStyles {
 public:
  int LineCount() const { return static_cast<int>(m_lines.size()); }
  int Length(int line) const { return m_lines[static_cast<size_t>(line)].length; }
  // Runs from column 0; characters past them have the default style.
  const std::vector<StyleRun>& Runs(int line) const {
    return m_lines[static_cast<size_t>(line)].runs;
  }
  CharStyle StyleAt(int line, int column) const;

  // Every line unformatted.
  void Reset(const std::vector<int>& lineLengths);

  // The text from `offset` characters into line `firstLine` lost `removed` characters and gained
  // `added`; the `oldLineCount` lines from `firstLine` on are now the lines of `newLengths`. Line
  // ends count as one character each.
  void Replace(int firstLine, int oldLineCount, int offset, int removed, int added,
               const std::vector<int>& newLengths);

  // Applies a line's colouring spans; columns are clamped to the line.
  void Apply(int line, const ColourRule& rule);

  // Whether the line's formatting changed since it was last drawn; clears the mark.
  bool TakeStale(int line) {
    return std::exchange(m_lines[static_cast<size_t>(line)].stale, false);
  }

 private:
  struct Line {
    int length = 0;
    std::vector<StyleRun> runs;
    bool stale = false;
  };
  static void Expand(const Line& line, std::vector<uint8_t>& out);
  static std::vector<StyleRun> Compress(const uint8_t* codes, int length);

  std::vector<Line> m_lines;
};
