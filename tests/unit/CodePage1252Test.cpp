#include <gtest/gtest.h>

#include "std/CodePage1252.h"

TEST(CodePage1252, EveryByteSurvivesDecodeAndEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::u16string text = Cp1252Decode(all);
  ASSERT_EQ(text.size(), 256u);
  std::string back;
  EXPECT_FALSE(Cp1252Encode(text, back).has_value());
  EXPECT_EQ(back, all);
}

TEST(CodePage1252, MapsTheHighControlsAndUndefinedBytes) {
  EXPECT_EQ(Cp1252ToUnicode(0x80), u'\u20AC');
  EXPECT_EQ(Cp1252ToUnicode(0x9F), u'\u0178');
  EXPECT_EQ(Cp1252ToUnicode(0x81), u'\u0081');
  EXPECT_EQ(Cp1252ToUnicode(0xFF), u'\u00FF');
  EXPECT_EQ(UnicodeToCp1252(u'\u20AC'), 0x80);
}

TEST(CodePage1252, ReportsTheFirstCharacterItCannotHold) {
  std::string bytes;
  EXPECT_EQ(Cp1252Encode(u"ab\u0100c\u4E2D", bytes), 2u);
  EXPECT_FALSE(UnicodeToCp1252(u'\u0080').has_value());  // C1 control without a byte of its own
}

TEST(CodePage1252, WritesUtf8) {
  EXPECT_EQ(Cp1252ToUtf8("caf\xE9 \x80 x"), "caf\xC3\xA9 \xE2\x82\xAC x");
  EXPECT_EQ(Cp1252ToUtf8("\x81\xFF"), "\xC2\x81\xC3\xBF");
}
