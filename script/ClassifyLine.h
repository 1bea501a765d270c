#pragma once

#include <string_view>

enum class LineKind { Blank, Comment, Label, Statement, Unrecognised };

struct LineClass {
  LineKind kind = LineKind::Blank;
  int command = -1;  // position in CommandTable for a statement, else -1
};

LineClass ClassifyLine(std::string_view line);

// The upper-cased start of a trimmed line, as long as the longest keyword: all that keyword
// matching needs, without copying the whole line.
class KeywordKey {
 public:
  explicit KeywordKey(std::string_view trimmed);
  std::string_view View() const { return {m_buffer, m_size}; }

 private:
  char m_buffer[32];
  size_t m_size;
};
