#include "generate/UnicodeBreaks.h"

#include <array>

namespace {

struct Break {
  std::string_view utf8;
  const char* reason;
};

constexpr std::array<Break, 5> kBreaks = {{
    {"\xC2\x85", "it holds a line break (U+0085)"},
    {"\xE2\x80\xA8", "it holds a line separator (U+2028)"},
    {"\xE2\x80\xA9", "it holds a paragraph separator (U+2029)"},
    {"\xEF\xB7\x90", "it holds a block separator (U+FDD0)"},
    {"\xEF\xB7\x91", "it holds a block separator (U+FDD1)"},
}};

}  // namespace

std::optional<std::string> UnicodeBreakFault(std::string_view utf8) {
  for (const Break& b : kBreaks) {
    if (utf8.find(b.utf8) != std::string_view::npos) return b.reason;
  }
  return std::nullopt;
}

const ScriptValue& Checked(const ScriptValue& value) {
  std::optional<std::string> fault = ValueFault(value.value, value.form);
  if (!fault) fault = UnicodeBreakFault(value.value);
  if (fault) throw RefusedValue(std::string(value.field), *fault);
  return value;
}

void CheckLineText(std::string_view field, std::string_view utf8) {
  Checked(ScriptValue{field, utf8, ValueForm::Bare});
}
