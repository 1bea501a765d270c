#include "script/CheckScriptSyntax.h"

#include <algorithm>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "std/StripQuotes.h"
#include "std/TrimControl.h"

LineVerdict CheckScriptLine(std::string_view line, const std::vector<std::string>& dialEntryNames,
                            std::size_t readable) {
  LineClass c = ClassifyLine(line, readable);
  switch (c.kind) {
    case LineKind::Blank:
    case LineKind::Comment:
    case LineKind::Label:
      return {};
    case LineKind::Unrecognised:
      return {true, {}};
    case LineKind::Statement:
      break;
  }
  if (c.command != kDialEntryCommand) return {};
  std::string_view t = TrimControl(line);
  std::string name = StripQuotes(t.substr(CommandTable[kDialEntryCommand].size()));
  if (std::find(dialEntryNames.begin(), dialEntryNames.end(), name) != dialEntryNames.end()) {
    return {};
  }
  return {true, kDialEntryNotFound};
}
