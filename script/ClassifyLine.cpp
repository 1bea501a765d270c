#include "script/ClassifyLine.h"

#include "script/CommandTable.h"
#include "std/TrimControl.h"

KeywordKey::KeywordKey(std::string_view trimmed)
    : m_size(trimmed.size() < kLongestCommand ? trimmed.size() : kLongestCommand) {
  for (size_t i = 0; i < m_size; ++i) m_buffer[i] = AsciiUpper(trimmed[i]);
}

LineClass ClassifyLine(std::string_view line) {
  std::string_view t = TrimControl(line);
  if (t.empty()) return {LineKind::Blank, -1};
  if (t[0] == ';') return {LineKind::Comment, -1};
  if (t[0] == ':') return {LineKind::Label, -1};
  int command = MatchCommand(KeywordKey(t).View());
  if (command < 0) return {LineKind::Unrecognised, -1};
  return {LineKind::Statement, command};
}
