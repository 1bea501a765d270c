#pragma once

#include <string>
#include <string_view>

// Blanks trimmed at both ends, then one leading and one trailing double quote removed (each only
// when present).
std::string StripQuotes(std::string_view text);
