#pragma once

#include <fnmatch.h>

#include <string>
#include <string_view>

// File-name patterns with "*", "?" and "[...]", as in the sources of transfers and deletions.
inline bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?[") != std::string_view::npos;
}

// "*" and "?" never match "/": a pattern matches names, not paths.
inline bool MatchesWildcard(const std::string& pattern, const std::string& name) {
  return fnmatch(pattern.c_str(), name.c_str(), FNM_PATHNAME) == 0;
}
