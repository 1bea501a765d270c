#include "std/StripQuotes.h"

#include "std/TrimControl.h"

std::string StripQuotes(std::string_view text) {
  std::string_view t = TrimControl(text);
  if (!t.empty() && t.front() == '"') t.remove_prefix(1);
  if (!t.empty() && t.back() == '"') t.remove_suffix(1);
  return std::string(t);
}
