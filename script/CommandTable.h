#pragma once

#include <array>
#include <string_view>

// The keywords of the script language in the order in which a line is tested against them. Each
// keyword carries its terminator ("=", "(", a blank, or nothing); the first keyword whose whole
// text equals the same number of leading characters of the upper-cased trimmed line decides.
inline constexpr size_t kCommandCount = 150;
extern const std::array<std::string_view, kCommandCount> CommandTable;

// Position (0-based) in CommandTable of the first keyword that begins `upperTrimmed`, or -1.
// `upperTrimmed` must already be trimmed; only its first characters need to be upper case, as
// many as the longest keyword has (kLongestCommand).
int MatchCommand(std::string_view upperTrimmed);

inline constexpr size_t kLongestCommand = 21;
