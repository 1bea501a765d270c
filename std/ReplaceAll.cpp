#include "std/ReplaceAll.h"

#include "std/TrimControl.h"

namespace {

bool MatchesAt(std::string_view text, std::size_t at, std::string_view search) {
  if (text.size() - at < search.size()) return false;
  for (std::size_t i = 0; i < search.size(); ++i) {
    if (AsciiUpper(text[at + i]) != AsciiUpper(search[i])) return false;
  }
  return true;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
  if (search.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (MatchesAt(text, at, search)) {
      out.append(replacement);
      at += search.size();
    } else {
      out.push_back(text[at++]);
    }
  }
  return out;
}
