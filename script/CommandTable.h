#pragma once

#include <array>
#include <string_view>

#include "script/StatementCatalogue.h"

// The keywords of the script language in the order in which a line is tested against them. Each
// keyword carries its terminator ("=", "(", a blank, or nothing); the first keyword whose whole
// text equals the same number of leading characters of the upper-cased trimmed line decides.
// The texts of the catalogue's rows, in its order.
inline constexpr std::size_t kCommandCount = kKeywordCount;
inline constexpr std::array<std::string_view, kCommandCount> CommandTable = [] {
  std::array<std::string_view, kCommandCount> texts{};
  for (std::size_t i = 0; i < kCommandCount; ++i) texts[i] = kCatalogue[i].text;
  return texts;
}();

// The position of "DIALENTRY=", whose argument must name a dial-up entry.
inline constexpr int kDialEntryCommand = CatalogueIndex(StatementId::DialEntry);
static_assert(kDialEntryCommand >= 0);

// Position (0-based) in CommandTable of the first keyword that begins `trimmed` when its ASCII
// letters are upper-cased, or -1. `trimmed` must already be trimmed. A `readable` of 32 or more
// says that as many bytes from trimmed.data() may be read (the line lies in a larger buffer),
// which lets the first 32 be loaded at once.
int MatchCommand(std::string_view trimmed, std::size_t readable = 0);

// The same, found by comparing the line with every keyword that shares its first two characters:
// what MatchCommand falls back on, and the reference it is tested against.
int MatchCommandByScan(std::string_view trimmed);

// Whether MatchCommand's keyword table gives every keyword a slot of its own; when it does not,
// MatchCommand still answers right, through the scan, only slower.
bool KeywordLookupIsPerfect();
