#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A statement's arguments: double-quoted texts (which may hold blanks; the quotes are removed) or
// bare words, separated by blanks and tabs. A quote left open runs to the end of the text.
std::vector<std::string> SplitArguments(std::string_view text);

// Looks up the value of a name used as %%NAME%%; nothing when the name is unknown.
using NameLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Replaces every %%NAME%% that the lookup knows by its value; unknown names stay as written.
std::string Substitute(std::string_view text, const NameLookup& lookup);

// The names the text uses as %%NAME%%, upper-cased, in order.
std::vector<std::string> ReferencedNames(std::string_view text);

// A value written after "=" or as a whole argument: the text inside its quotes (up to the last
// quote; to the end when it is never closed), or the bare text, trimmed.
std::string UnquoteValue(std::string_view text);

// ASCII letters compared without regard to case, as keywords and names are.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
