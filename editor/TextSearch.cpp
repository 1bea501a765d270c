#include "editor/TextSearch.h"

#include <QTextBlock>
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

std::optional<qsizetype> FindInDocument(const QTextDocument& document, const QString& what,
                                        qsizetype from, qsizetype span,
                                        const SearchOptions& options) {
  if (what.isEmpty() || from < 0 || span <= 0) return std::nullopt;
  // A text with a line break spans lines: the document's whole text answers for it.
  if (what.contains(QLatin1Char('\n')) || what.contains(QChar::ParagraphSeparator)) {
    return FindInText(document.toPlainText(), what, from, span, options);
  }
  const qsizetype end = std::min<qsizetype>(document.characterCount() - 1, from + span);
  for (QTextBlock block = document.findBlock(static_cast<int>(from));
       block.isValid() && block.position() < end; block = block.next()) {
    const qsizetype position = block.position();
    const QString line = block.text();
    const qsizetype start = std::max<qsizetype>(0, from - position);
    const qsizetype lineEnd = std::min<qsizetype>(line.size(), end - position);
    // A line's ends are word boundaries, as the line break around them is.
    if (const std::optional<qsizetype> at =
            FindInText(line, what, start, lineEnd - start, options)) {
      return position + *at;
    }
  }
  return std::nullopt;
}
