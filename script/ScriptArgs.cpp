#include "script/ScriptArgs.h"

#include "std/TrimControl.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string arg;
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? text.size() : close;
      arg.assign(text.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !IsBlank(text[i])) ++i;
      arg.assign(text.substr(start, i - start));
    }
    out.push_back(std::move(arg));
  }
  return out;
}

std::string Substitute(std::string_view text, const NameLookup& lookup) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("%%", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find("%%", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 2, close - open - 2);
    std::optional<std::string> value;
    if (!name.empty() && name.find(' ') == std::string_view::npos) value = lookup(name);
    if (!value) {
      // Not a name we know: keep the first "%%" and look for a name after it.
      out.append(text.substr(i, open + 2 - i));
      i = open + 2;
      continue;
    }
    out.append(text.substr(i, open - i));
    out.append(*value);
    i = close + 2;
  }
  out.append(text.substr(i));
  return out;
}

std::string UnquoteValue(std::string_view text) {
  text = TrimControl(text);
  if (text.empty() || text.front() != '"') return std::string(text);
  const std::size_t close = text.rfind('"');
  return std::string(close > 0 ? text.substr(1, close - 1) : text.substr(1));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> ReferencedNames(std::string_view text) {
  std::vector<std::string> names;
  Substitute(text, [&names](std::string_view name) -> std::optional<std::string> {
    names.push_back(AsciiUpperCopy(name));
    return std::nullopt;
  });
  return names;
}
