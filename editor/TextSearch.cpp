#include "editor/TextSearch.h"

#include <algorithm>

namespace {

bool IsWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

std::optional<qsizetype> FindInText(const QString& text, const QString& what, qsizetype from,
                                    qsizetype span, const SearchOptions& options) {
  if (what.isEmpty() || from < 0 || span <= 0) return std::nullopt;
  const qsizetype end = std::min(text.size(), from + span);  // the searched part ends here
  const Qt::CaseSensitivity cs = options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  for (qsizetype at = from; at + what.size() <= end;) {
    at = text.indexOf(what, at, cs);
    if (at < 0 || at + what.size() > end) return std::nullopt;
    const qsizetype after = at + what.size();
    if (!options.wholeWord || ((at == 0 || !IsWordCharacter(text[at - 1])) &&
                               (after == text.size() || !IsWordCharacter(text[after])))) {
      return at;
    }
    ++at;
  }
  return std::nullopt;
}
