#pragma once

#include <string>
#include <string_view>

// Every occurrence of `search` (ASCII letters compared without regard to case) replaced by
// `replacement`, from left to right; an empty `search` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement);
