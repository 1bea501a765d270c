#include <gtest/gtest.h>

#include "editor/ScriptText.h"
#include "platform/PlatformError.h"

TEST(ScriptText, LinesRoundTripThroughTheCodePage) {
  // Lines decoded many bytes at a time: non-ASCII bytes at both ends of a long line too.
  std::vector<std::string> bytes = {"Host=\"ftp\"", "\x80 \xFF \x81", "",
                                    "\xE9" + std::string(40, 'a') + "\x9F"};
  QStringList lines = TextFromBytes(std::vector<std::string_view>(bytes.begin(), bytes.end()))
                          .split(QLatin1Char('\n'));
  EXPECT_EQ(lines[1], QString::fromUtf16(u"\u20AC \u00FF \u0081"));
  EXPECT_EQ(lines[3], QString::fromUtf16(u"\u00E9") + QString(40, QLatin1Char('a')) +
                          QString::fromUtf16(u"\u0178"));
  EXPECT_EQ(LinesToBytes(lines), bytes);
}

TEST(ScriptText, RefusesACharacterTheCodePageCannotHoldNamingTheLine) {
  try {
    LinesToBytes({QStringLiteral("ok"), QStringLiteral("ok"), QString::fromUtf16(u"a\u4E2Db")});
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("line 3"))) << e.what();
    EXPECT_TRUE(e.Message().contains(QStringLiteral("U+4E2D"))) << e.what();
  }
  EXPECT_EQ(LineToBytesLossy(QString::fromUtf16(u"a\u4E2D")), "a?");
}
