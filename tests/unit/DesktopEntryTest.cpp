#include <gtest/gtest.h>

#include "platform/DesktopEntry.h"

TEST(DesktopEntry, ValuesAndExecArgumentsSurviveTheRoundTrip) {
  // Paths a user or an attacker may choose: every character that the format or a shell treats
  // specially.
  const QString paths[] = {
      QStringLiteral("/opt/vornex/plain.exe"),
      QStringLiteral("/home/u/my entries/a b.exe"),
      QStringLiteral("/tmp/\"quoted\" $HOME `id` back\\slash.exe"),
      QStringLiteral("/tmp/100% %F %u.exe"),
      QStringLiteral("/tmp/it's; rm -rf ~ | x && y.exe"),
      QStringLiteral("/tmp/line\nbreak\ttab\rcr.exe"),
      QStringLiteral(" /leading blank.exe"),
      QStringLiteral("/tmp/\u00e4\u00df\u20ac.exe"),
  };
  for (const QString& path : paths) {
    EXPECT_EQ(UnescapeDesktopValue(EscapeDesktopValue(path)), path) << path.toStdString();
    const QString value = EscapeDesktopValue(QuoteExecArgument(path) + QStringLiteral(" %F"));
    EXPECT_FALSE(value.contains(QLatin1Char('\n'))) << path.toStdString();
    const std::optional<QStringList> split = SplitExecLine(UnescapeDesktopValue(value));
    ASSERT_TRUE(split) << path.toStdString();
    EXPECT_EQ(*split, (QStringList{path, QStringLiteral("%F")})) << path.toStdString();
  }
}

TEST(DesktopEntry, QuotesAsTheSpecificationWrites) {
  EXPECT_EQ(QuoteExecArgument(QStringLiteral("/a b/$x`\"\\%")),
            QStringLiteral("\"/a b/\\$x\\`\\\"\\\\%%\""));
  EXPECT_EQ(EscapeDesktopValue(QStringLiteral(" a\\b\n")), QStringLiteral("\\sa\\\\b\\n"));
  EXPECT_EQ(SplitExecLine(QStringLiteral("  prog  \"a b\" c%%d %f ")),
            (QStringList{QStringLiteral("prog"), QStringLiteral("a b"), QStringLiteral("c%d"),
                         QStringLiteral("%f")}));
  EXPECT_FALSE(SplitExecLine(QStringLiteral("\"never closed")));
}

TEST(DesktopEntry, ReadsTheKeysOfItsOwnGroupOnly) {
  const std::optional<DesktopEntryKeys> keys = ParseDesktopEntry(QStringLiteral(
      "# comment\n[Other]\nName=wrong\n[Desktop Entry]\nName = first\nName=second\r\n"
      "Comment=a [b]  \nExec=\"/x y\" %F\nPath=/w\n[Desktop Action a]\nExec=other\n"));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->name, QStringLiteral("first"));
  EXPECT_EQ(keys->comment, QStringLiteral("a [b]  "));  // blanks after the value are kept
  EXPECT_EQ(keys->exec, QStringLiteral("\"/x y\" %F"));
  EXPECT_EQ(keys->path, QStringLiteral("/w"));
  EXPECT_FALSE(ParseDesktopEntry(QStringLiteral("Name=x\nExec=y\n")));
}
