#include "script/QuickLineCheck.h"

#include "script/CommandTable.h"
#include "script/KeywordLookup.h"
#include "std/TrimControl.h"

// Trimmed by loops whose branches the processor predicts, not by vector masks: the keyword's
// address then does not wait for the trim, and the next lines' work overlaps this one's.
bool LineSurelyGood(std::string_view line, std::size_t readable) {
  const std::string_view t = TrimControl(line);
  if (t.empty() || t[0] == ';' || t[0] == ':') return true;
  const auto skipped = static_cast<std::size_t>(t.data() - line.data());
  const int k = keyword_lookup::FindKeyword(t, readable >= skipped + 32);
  return k >= 0 && k != kDialEntryCommand;
}
