#include <gtest/gtest.h>

#include "editor/LineStyles.h"

namespace {

const CharStyle kPlain{};
const CharStyle kBlueBold{StyleColour::Blue, true};
const CharStyle kText{StyleColour::WindowText, false};

// "GET a b" coloured as a command line.
LineStyles Coloured() {
  LineStyles s;
  s.Reset({7, 3});
  s.Apply(0, ColourRuleForLine(u"GET a b"));
  return s;
}

}  // namespace

TEST(LineStyles, FormattingTravelsWithTheCharacters) {
  LineStyles s = Coloured();
  // Delete the "E": "GT a b" keeps G and T bold blue.
  s.Replace(0, 1, 1, 1, 0, {6});
  EXPECT_EQ(s.StyleAt(0, 0), kBlueBold);
  EXPECT_EQ(s.StyleAt(0, 1), kBlueBold);
  EXPECT_EQ(s.StyleAt(0, 2), kText);
  // A character typed after "T" takes its formatting.
  s.Replace(0, 1, 2, 0, 1, {7});
  EXPECT_EQ(s.StyleAt(0, 2), kBlueBold);
  EXPECT_EQ(s.StyleAt(0, 3), kText);
}

TEST(LineStyles, SplitsAndJoinsLines) {
  LineStyles s = Coloured();
  // Enter after "GE": "GE" and "T a b".
  s.Replace(0, 1, 2, 0, 1, {2, 5});
  ASSERT_EQ(s.LineCount(), 3);
  EXPECT_EQ(s.StyleAt(0, 1), kBlueBold);
  EXPECT_EQ(s.StyleAt(1, 0), kBlueBold);
  EXPECT_EQ(s.StyleAt(1, 1), kText);
  EXPECT_EQ(s.StyleAt(2, 0), kPlain);
  // Backspace at the start of the second line joins them again.
  s.Replace(0, 2, 2, 1, 0, {7});
  ASSERT_EQ(s.LineCount(), 2);
  EXPECT_EQ(s.StyleAt(0, 2), kBlueBold);
  EXPECT_EQ(s.StyleAt(0, 3), kText);
  EXPECT_EQ(s.Length(1), 3);
}

TEST(LineStyles, CommentsKeepTheirWeightAndSpansAreClamped) {
  LineStyles s = Coloured();
  s.Apply(0, ColourRuleForLine(u"; comment"));  // stale text: spans past the line are clamped
  EXPECT_EQ(s.StyleAt(0, 0), (CharStyle{StyleColour::Red, true}));
  EXPECT_EQ(s.StyleAt(0, 6), (CharStyle{StyleColour::Red, false}));
  EXPECT_EQ(s.StyleAt(1, 0), kPlain);
}
