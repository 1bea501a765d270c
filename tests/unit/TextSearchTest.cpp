#include <gtest/gtest.h>

#include <QTextDocument>

#include "editor/TextSearch.h"

TEST(TextSearch, FirstOccurrenceWithinTheSpanWithTheOptions) {
  const QString text = QStringLiteral("Get get GET target get_x");
  const struct {
    const char* what;
    qsizetype from;
    qsizetype span;
    SearchOptions options;
    std::optional<qsizetype> at;
  } cases[] = {
      {"get", 0, 100, {}, 0},                        // offset 0 is a hit, case ignored
      {"get", 0, 100, {true, false}, 4},             // case matched
      {"GET", 1, 100, {true, false}, 8},             // from the start position on
      {"get", 1, 6, {}, 4},                          // wholly within the span
      {"get", 1, 5, {}, std::nullopt},               // reaching out of it
      {"get", 9, 100, {false, true}, std::nullopt},  // "target" and "get_x" hold no word "get"
      {"get", 5, 100, {false, true}, 8},
      {"get", 20, 100, {}, std::nullopt},  // no wrap-around
      {"", 0, 100, {}, std::nullopt},
      {"x", 0, 0, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindInText(text, QLatin1String(c.what), c.from, c.span, c.options), c.at)
        << c.what << " from " << c.from;
  }
  EXPECT_EQ(FindInText(QStringLiteral("aaa"), QStringLiteral("aa"), 0, 3, {false, true}),
            std::nullopt);
}

TEST(TextSearch, ADocumentIsSearchedAsItsWholeTextIs) {
  const QString text = QStringLiteral("get a\nxget\nget_b get\n\nGET");
  QTextDocument document(text);
  for (const char* what : {"get", "GET", "t\nx", "a\nxg", "\n", "x"}) {
    for (const SearchOptions options :
         {SearchOptions{}, SearchOptions{true, false}, SearchOptions{false, true}}) {
      for (qsizetype from = 0; from <= text.size(); ++from) {
        for (const qsizetype span : {qsizetype{1}, qsizetype{4}, qsizetype{9}, text.size()}) {
          EXPECT_EQ(FindInDocument(document, QString::fromLatin1(what), from, span, options),
                    FindInText(text, QString::fromLatin1(what), from, span, options))
              << what << " from " << from << " over " << span;
        }
      }
    }
  }
}
