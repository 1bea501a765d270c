#include <gtest/gtest.h>

#include <set>

#include "script/ScrambleText.h"

namespace {

std::string Stored(const std::string& keyword, const std::string& storedValue) {
  return keyword + "\"\xFF" + storedValue + "\xFF\"";
}

}  // namespace

TEST(ScrambleAlphabets, KeepTheirInvariants) {
  EXPECT_EQ(ScrambleAlphabets.first.size(), 90u);
  EXPECT_EQ(ScrambleAlphabets.second.size(), 8u);
  EXPECT_EQ(ScrambleAlphabets.third.size(), 2u);
  std::set<unsigned char> seen;
  for (std::string_view a :
       {ScrambleAlphabets.first, ScrambleAlphabets.second, ScrambleAlphabets.third}) {
    for (char c : a) EXPECT_TRUE(seen.insert(static_cast<unsigned char>(c)).second) << int(c);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_FALSE(seen.count(0xFF));
  EXPECT_FALSE(seen.count(static_cast<unsigned char>(kStoredEscape)));
  for (int c = 32; c < 127; ++c) EXPECT_TRUE(seen.count(static_cast<unsigned char>(c))) << c;
}

TEST(ScrambleText, IsAMirrorOfEachAlphabet) {
  const auto& a = ScrambleAlphabets;
  EXPECT_EQ(ScrambleText(a.first.substr(0, 1)), a.first.substr(89, 1));
  EXPECT_EQ(ScrambleText(a.second.substr(2, 1)), a.second.substr(5, 1));
  EXPECT_EQ(ScrambleText(a.third.substr(0, 1)), a.third.substr(1, 1));
  std::string all = std::string(a.first) + std::string(a.second) + std::string(a.third);
  EXPECT_EQ(ScrambleText(ScrambleText(all)), all);
  EXPECT_NE(ScrambleText(all), all);
}

TEST(ScramblePasswordLines, EveryByteValueSurvivesSaveAndLoad) {
  for (int b = 0; b < 256; ++b) {
    // Bytes 0 to 32 at the ends of a value are trimmed by the save, so each byte stands inside.
    const std::string value = std::string("a") + static_cast<char>(b) + "z";
    std::vector<std::string> lines = {"Password=\"" + value + "\""};
    ScramblePasswordLines(lines);
    const std::string& stored = lines[0];
    const size_t open = stored.find('\xFF');
    ASSERT_NE(open, std::string::npos);
    const size_t close = stored.find('\xFF', open + 1);
    ASSERT_NE(close, std::string::npos) << b;
    EXPECT_EQ(close, stored.size() - 2) << "a bare 0xFF inside the markers, byte " << b;
    EXPECT_EQ(stored.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << b;
    UnscrambleMarkedLines(lines);
    EXPECT_EQ(lines[0], "Password=\"" + value + "\"") << b;
  }
}

TEST(ScramblePasswordLines, NormalisesPasswordLines) {
  std::vector<std::string> lines = {
      "   password  =  \"abc\"  ", "DIALLOGINPASSWORD=secret", "Password=\"\"",
      "PASSWORD without equals",   "PROXYPASSWORD=\"plain\"",  "; Password=\"x\"",
      "PasswordX=\"a=b=c\"",       "RECVPASSWORD x",           "ZIPPASSWORD \"z\""};
  const std::vector<std::string> unchanged(lines.begin() + 3, lines.end());
  ScramblePasswordLines(lines);
  EXPECT_EQ(lines[0], Stored("Password=", ScrambleText("abc")));
  EXPECT_EQ(lines[0].size(), std::string("Password=").size() + 3 + 4);
  EXPECT_EQ(lines[1], Stored("DialLoginPassword=", ScrambleText("secret")));
  EXPECT_EQ(lines[2], "Password=\"\xFF\xFF\"");
  EXPECT_EQ(lines[3], unchanged[0]);
  EXPECT_EQ(lines[4], unchanged[1]);
  EXPECT_EQ(lines[5], unchanged[2]);
  EXPECT_EQ(lines[6], Stored("Password=", ScrambleText("a=b=c")));
  EXPECT_EQ(lines[7], unchanged[4]);
  EXPECT_EQ(lines[8], unchanged[5]);

  UnscrambleMarkedLines(lines);
  EXPECT_EQ(lines[0], "Password=\"abc\"");
  EXPECT_EQ(lines[1], "DialLoginPassword=\"secret\"");
  EXPECT_EQ(lines[2], "Password=\"\"");
  EXPECT_EQ(lines[6], "Password=\"a=b=c\"");
}

TEST(UnscrambleMarkedLines, RestoresOnlyTheFirstSegmentOfAPasswordLine) {
  const std::string x = ScrambleText("x"), y = ScrambleText("y");
  std::vector<std::string> lines = {
      "Password=\"one \xFF marker", "Password=A\xFF" + x + "\xFF" + "B\xFF" + y + "\xFF" + "C",
      "  dialloginpassword = \xFF" + x + "\xFF", "no markers", "Password=\xFF\xFF",
      // Other lines keep their 0xFF bytes as they are.
      "MESSAGE \xFFja\xFF", "LOCAL-COPY \"a\xFF.txt\" \"b\xFF.txt\"",
      "Password without an equals sign \xFF" + x + "\xFF"};
  const std::vector<std::string> untouched(lines.begin() + 5, lines.end());
  UnscrambleMarkedLines(lines);
  EXPECT_EQ(lines[0], "Password=\"one \xFF marker");
  EXPECT_EQ(lines[1], "Password=AxB\xFF" + y + "\xFF" + "C");
  EXPECT_EQ(lines[2], "  dialloginpassword = x");
  EXPECT_EQ(lines[3], "no markers");
  EXPECT_EQ(lines[4], "Password=");
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.end()), untouched);
}

TEST(DecodeStoredValue, LeavesAnIncompleteEscapeAsItIs) {
  EXPECT_EQ(DecodeStoredValue(std::string(1, kStoredEscape) + "4"),
            std::string(1, kStoredEscape) + ScrambleText("4"));
  EXPECT_EQ(DecodeStoredValue(EncodeStoredValue("\x7F\xFF\x01")), "\x7F\xFF\x01");
}
