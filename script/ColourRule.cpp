#include "script/ColourRule.h"

#include <algorithm>
#include <array>
#include <string>

#include "script/StatementCatalogue.h"

namespace {

struct Prefix {
  std::u16string_view word;
  char16_t terminator;  // 0 for a bare word
};

size_t MatchLength(const Prefix& p) { return p.word.size() + (p.terminator ? 1 : 0); }

// The catalogue's words with the terminators the colouring needs, grouped by first letter,
// longest first, so the longest matching prefix is found first.
struct PrefixIndex {
  std::array<std::u16string, kKeywordCount> words;
  std::array<std::vector<Prefix>, 128> byFirst;
  PrefixIndex() {
    for (std::size_t i = 0; i < kKeywordCount; ++i) {
      const std::string_view word = kCatalogue[i].Word();
      words[i].assign(word.begin(), word.end());
      byFirst[words[i][0] & 127].push_back(
          {words[i], static_cast<char16_t>(ColourTerminator(kCatalogue[i].colourEnd))});
    }
    for (auto& group : byFirst) {
      std::stable_sort(group.begin(), group.end(), [](const Prefix& a, const Prefix& b) {
        return MatchLength(a) > MatchLength(b);
      });
    }
  }
};

const PrefixIndex& Index() {
  static const PrefixIndex index;
  return index;
}

bool IsControlOrBlank(char16_t c) { return c <= 32; }

char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

}  // namespace

std::u16string_view MatchColourWord(std::u16string_view upperTrimmed) {
  if (upperTrimmed.empty() || upperTrimmed[0] >= 128) return {};
  for (const Prefix& p : Index().byFirst[upperTrimmed[0]]) {
    if (upperTrimmed.size() < MatchLength(p)) continue;
    if (upperTrimmed.compare(0, p.word.size(), p.word) != 0) continue;
    if (p.terminator && upperTrimmed[p.word.size()] != p.terminator) continue;
    return p.word;
  }
  return {};
}

ColourRule ColourRuleForLine(std::u16string_view line) {
  size_t begin = 0;
  size_t end = line.size();
  while (begin < end && IsControlOrBlank(line[begin])) ++begin;
  while (end > begin && IsControlOrBlank(line[end - 1])) --end;
  if (begin == end) return {};
  const int lineLength = static_cast<int>(line.size());
  const int start = static_cast<int>(begin);
  if (line[begin] == u';') {
    return {ColourKind::Comment, {{0, lineLength, SpanColour::Red, SpanWeight::Unchanged}}};
  }
  int span = 0;
  ColourKind kind;
  if (line[begin] == u':') {
    kind = ColourKind::Label;
    span = static_cast<int>(end - begin);
  } else {
    // The longest prefix has 22 characters; upper-case no more than that.
    char16_t key[24];
    size_t n = std::min<size_t>(end - begin, std::size(key));
    for (size_t i = 0; i < n; ++i) key[i] = UpperAscii(line[begin + i]);
    std::u16string_view word = MatchColourWord(std::u16string_view(key, n));
    if (word.empty()) return {};
    kind = ColourKind::Command;
    span = static_cast<int>(word.size());
  }
  return {kind,
          {{start, span, SpanColour::Blue, SpanWeight::Bold},
           {start + span, lineLength - start - span, SpanColour::WindowText, SpanWeight::Regular}}};
}
