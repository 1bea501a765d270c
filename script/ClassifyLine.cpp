#include "script/ClassifyLine.h"

#include "script/CommandTable.h"
#include "std/TrimControl.h"

LineClass ClassifyLine(std::string_view line, std::size_t readable) {
  std::string_view t = TrimControl(line);
  if (t.empty()) return {LineKind::Blank, -1};
  if (t[0] == ';') return {LineKind::Comment, -1};
  if (t[0] == ':') return {LineKind::Label, -1};
  const auto skipped = static_cast<std::size_t>(t.data() - line.data());
  int command = MatchCommand(t, readable > skipped ? readable - skipped : 0);
  if (command < 0) return {LineKind::Unrecognised, -1};
  return {LineKind::Statement, command};
}
