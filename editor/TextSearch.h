#pragma once

#include <QString>
#include <QTextDocument>
#include <optional>

struct SearchOptions {
  bool matchCase = false;
  bool wholeWord = false;  // the match has no letter, digit or "_" right before or after it
};

// The offset of the first occurrence of `what` in `text` that starts at or after `from` and lies
// wholly within the `span` characters from there; nothing when there is none, or when `what`
// is empty. Offset 0 is a result like any other.
std::optional<qsizetype> FindInText(const QString& text, const QString& what, qsizetype from,
                                    qsizetype span, const SearchOptions& options);

// The same over a document's text (lines joined by "\n"), read line by line from `from` on, so
// that a search costs the distance it covers, not the document's length.
std::optional<qsizetype> FindInDocument(const QTextDocument& document, const QString& what,
                                        qsizetype from, qsizetype span,
                                        const SearchOptions& options);
