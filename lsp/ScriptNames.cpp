/*
 * Matches names in single script lines by searching an upper-cased byte copy, whose offsets serve
 * directly as UTF-16 columns. DeclaredNames gathers the declared variables line by line; its
 * number set then tells VariableSpans whether an assigned value may hold bare names. Spans come
 * back sorted and without duplicates.
 */
#include "lsp/ScriptNames.h"

#include <algorithm>

#include "lsp/Protocol.h"
#include "script/StatementTable.h"

namespace {

bool IsAsciiName(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Each place from `from` on where `word` stands in `upper` as a whole name.
void WholeWords(std::string_view upper, std::string_view word, std::size_t from,
                std::vector<Span>& out, bool firstOnly) {
  if (word.empty()) return;
  // Resuming one past each hit keeps rejected ones from ending the search: for N in "N1+N", the
  // hit at 0 fails on the 1, the one at 3 is taken.
  for (std::size_t at = upper.find(word, from); at != std::string_view::npos;
       at = upper.find(word, at + 1)) {
    const bool before = at > 0 && IsAsciiName(upper[at - 1]);
    const bool after = at + word.size() < upper.size() && IsAsciiName(upper[at + word.size()]);
    if (before || after) continue;
    out.emplace_back(at, at + word.size());
    if (firstOnly) return;
  }
}

}  // namespace

std::string LabelNamed(const LineFacts& f) {
  if (f.kind == LineFacts::Kind::Label || Is(f.command, StatementId::Goto)) {
    return std::string(f.name());
  }
  return {};
}

// The range check must precede the cast, which would narrow U+0141 to 0x41, an "A".
bool IsNameCharacter(char16_t c) { return c < 128 && IsAsciiName(static_cast<char>(c)); }

std::vector<Span> VariableSpans(std::u16string_view line, const LineFacts& f,
                                std::string_view upperName, const std::set<std::string>& numbers) {
  std::vector<Span> spans;
  if (f.kind != LineFacts::Kind::Statement || upperName.empty()) return spans;
  // One byte a UTF-16 unit: the columns of the bytes are those of the line.
  const std::string upper = lsp::Upper(ScriptBytes(line));
  const bool declares = lsp::Upper(f.declared()) == upperName;
  const bool assigns = lsp::Upper(f.assigned()) == upperName;
  if (declares || assigns) WholeWords(upper, upperName, f.wordEnd, spans, true);
  for (std::size_t open = upper.find("%%"); open != std::string::npos;) {
    const std::size_t close = upper.find("%%", open + 2);
    if (close == std::string::npos) break;
    if (std::string_view(upper).substr(open + 2, close - open - 2) == upperName) {
      spans.emplace_back(open + 2, close);
    }
    // Markers pair left to right: "%%A%%B%%C%%" yields A at [2, 3) and C at [8, 9), never B.
    open = upper.find("%%", close + 2);
  }
  const std::size_t equals = upper.find('=', f.wordEnd);
  if (!f.assigned().empty() && numbers.contains(lsp::Upper(f.assigned())) &&
      equals != std::string::npos) {
    WholeWords(upper, upperName, equals + 1, spans, false);
  }
  // In a number's value %%N%% is found by both searches; unique drops only neighbouring equals,
  // hence the sort first.
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
  return spans;
}

void DeclaredNames::Add(const LineFacts& f) {
  if (f.declared().empty()) return;
  const std::string name = lsp::Upper(f.declared());
  all.insert(name);
  // Number names go into both sets, so `numbers` stays a subset of `all`.
  if (Is(f.command, StatementId::NumVariable) || Is(f.command, StatementId::RealVariable)) {
    numbers.insert(name);
  }
}
