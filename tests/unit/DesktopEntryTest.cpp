/*
 * Tests how command lines are written to and read from desktop entries. Two layers are involved:
 * quoting of each argument for Exec, then escaping of the whole value for the file. Reading undoes
 * them in reverse, UnescapeDesktopValue first and SplitExecLine second. Most tests either follow
 * text through both directions or check that text with no valid form is refused, by an empty
 * optional when reading and by PlatformError when writing.
 */
#include <gtest/gtest.h>

#include "platform/DesktopEntry.h"
#include "platform/PlatformError.h"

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
    // The field code is appended after quoting, so it stays a separate, unquoted word; a "%F"
    // inside the path is doubled instead and comes back as plain text.
    const QString value = EscapeDesktopValue(QuoteExecArgument(path) + QStringLiteral(" %F"));
    // A raw line break would end the key's line in the file and turn the rest of the path into a
    // line of its own.
    EXPECT_FALSE(value.contains(QLatin1Char('\n'))) << path.toStdString();
    const std::optional<QStringList> split = SplitExecLine(UnescapeDesktopValue(value));
    ASSERT_TRUE(split) << path.toStdString();
    EXPECT_EQ(*split, (QStringList{path, QStringLiteral("%F")})) << path.toStdString();
  }
}

TEST(DesktopEntry, QuotesAsTheSpecificationWrites) {
  // Inside the quotes, dollar sign, backquote, double quote and backslash each gain a backslash,
  // while the percent sign is doubled.
  EXPECT_EQ(QuoteExecArgument(QStringLiteral("/a b/$x`\"\\%")),
            QStringLiteral("\"/a b/\\$x\\`\\\"\\\\%%\""));
  // Only value escaping is at work here: the leading blank becomes \s, the backslash is doubled
  // and the line break becomes \n.
  EXPECT_EQ(EscapeDesktopValue(QStringLiteral(" a\\b\n")), QStringLiteral("\\sa\\\\b\\n"));
  // Runs of blanks separate words without making empty ones, "%%" turns into "%", and the field
  // code "%f" is passed through unexpanded.
  EXPECT_EQ(SplitExecLine(QStringLiteral("  prog  \"a b\" c%%d %f ")),
            (QStringList{QStringLiteral("prog"), QStringLiteral("a b"), QStringLiteral("c%d"),
                         QStringLiteral("%f")}));
  EXPECT_FALSE(SplitExecLine(QStringLiteral("\"never closed")));
}

TEST(DesktopEntry, ReadsTheKeysOfItsOwnGroupOnly) {
  // Name stands in three places: the one in [Other] is ignored, and of the two in [Desktop Entry]
  // the first wins. The Exec of the action group that follows must not replace the main one.
  const std::optional<DesktopEntryKeys> keys = ParseDesktopEntry(QStringLiteral(
      "# comment\n[Other]\nName=wrong\n[Desktop Entry]\nName = first\nName=second\r\n"
      "Comment=a [b]  \nExec=\"/x y\" %F\nPath=/w\n[Desktop Action a]\nExec=other\n"));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->name, QStringLiteral("first"));
  EXPECT_EQ(keys->comment, QStringLiteral("a [b]  "));  // blanks after the value are kept
  EXPECT_EQ(keys->exec, QStringLiteral("\"/x y\" %F"));
  EXPECT_EQ(keys->path, QStringLiteral("/w"));
  // Keys without a [Desktop Entry] header give no result at all, rather than empty keys.
  EXPECT_FALSE(ParseDesktopEntry(QStringLiteral("Name=x\nExec=y\n")));
}

// Exec values written from argument lists: bare where no reader could take a character for
// anything else, quoted otherwise, "%" doubled; each splits back into exactly its arguments.
TEST(DesktopEntry, ExecValuesAreWrittenFromArgumentsAndReadBack) {
  // Backslashes pass through both layers, so they multiply: $HOME is quoted as "\$HOME" and stored
  // as "\\$HOME", and a single backslash becomes two by quoting and four in the file.
  const struct {
    const char* argument;
    const char* written;  // as the file holds the second word
  } cases[] = {
      {"plain/path-1_2.3,4+5@6:7", "plain/path-1_2.3,4+5@6:7"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"50%", "50%%"},
      {"%F", "%%F"},
      {"a b", "\"a b\""},
      {"\"", "\"\\\\\"\""},
      {"$HOME", "\"\\\\$HOME\""},
      {"`id`", "\"\\\\`id\\\\`\""},
      {"\\", "\"\\\\\\\\\""},
      {"[1]", "\"[1]\""},
      {"{a}!", "\"{a}!\""},
      {"*?", "\"*?\""},
      {"~/x", "\"~/x\""},
      {"a=b", "\"a=b\""},
      {"it's; x | y & z > w < v # (u)", "\"it's; x | y & z > w < v # (u)\""},
      {"50% \"%F\"", "\"50%% \\\\\"%%F\\\\\"\""},
      {"\xe2\x80\xae"
       "exe",
       "\"\xe2\x80\xae"
       "exe\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    const QString argument = QString::fromUtf8(c.argument);
    const QString value = ExecValue({QStringLiteral("/bin/prog"), argument}, QStringLiteral("%F"));
    EXPECT_EQ(value,
              QStringLiteral("/bin/prog ") + QString::fromUtf8(c.written) + QStringLiteral(" %F"))
        << c.argument;
    EXPECT_EQ(
        SplitExecLine(UnescapeDesktopValue(value)),
        std::optional<QStringList>({QStringLiteral("/bin/prog"), argument, QStringLiteral("%F")}))
        << c.argument;
    // Bare means written unchanged, so "50%" does not count as bare although it gets no quotes:
    // its percent sign is doubled.
    EXPECT_EQ(IsBareExecArgument(argument), QString::fromUtf8(c.written) == argument) << c.argument;
  }
  // With no field code, the value must not end in a blank.
  EXPECT_EQ(ExecValue({QStringLiteral("/bin/prog")}, QString()), QStringLiteral("/bin/prog"));
}

TEST(DesktopEntry, WhatNoExecLineCanHoldIsRefused) {
  // Besides ASCII control characters, the list holds U+0085 and U+2028, which are line breaks in
  // Unicode, and U+FFFD, the mark that decoding leaves for invalid bytes.
  const char* const refused[] = {"a\r\nb", "a\rb",     "a\nb",         "a\tb",
                                 "a\x7f",  "\xc2\x85", "\xe2\x80\xa8", "lat\xef\xbf\xbd"};
  for (const char* argument : refused) {
    EXPECT_FALSE(ExecArgumentProblem(QString::fromUtf8(argument)).isEmpty()) << argument;
    EXPECT_THROW(ExecValue({QStringLiteral("/bin/prog"), QString::fromUtf8(argument)}, {}),
                 PlatformError)
        << argument;
    // The same text is tried inside the program's path, since the first word must obey these rules
    // as well.
    EXPECT_THROW(ExecValue({QStringLiteral("/x/") + QString::fromUtf8(argument)}, {}),
                 PlatformError)
        << argument;
  }
  EXPECT_FALSE(ExecArgumentProblem(QString(QChar(0xd800))).isEmpty());  // a lone surrogate
  // This character takes two UTF-16 units, so a check that looked at single units would wrongly
  // refuse it as a surrogate.
  EXPECT_TRUE(ExecArgumentProblem(QStringLiteral("\U0001f600")).isEmpty());
  // The program's path: "=" is not allowed there, and GLib cannot find one with "%".
  EXPECT_THROW(ExecValue({QStringLiteral("/a=b/prog")}, {}), PlatformError);
  EXPECT_THROW(ExecValue({QStringLiteral("/50%/prog")}, {}), PlatformError);
  // An empty list has no program to start.
  EXPECT_THROW(ExecValue({}, {}), PlatformError);
}

TEST(DesktopEntry, TheSplitterRefusesWhatTheDesktopEntryFormatDoesNotAllow) {
  // In order: special characters outside quotes, the same unescaped inside them, a field code
  // inside quotes, quotes touching other text, a percent sign that starts no field code, an
  // unknown escape, a tab, and an unclosed quote.
  for (const char* exec :
       {"a b$c", "a `b`", "a b;c", "a \"b$\"", "a \"b`\"", "a \"%f\"", "a \"b\"c", "a b\"c\"",
        "a % b", "a 50%", "a \"b\\x\"", "a\tb", "\"never closed"}) {
    EXPECT_FALSE(SplitExecLine(QString::fromUtf8(exec))) << exec;
  }
  // The accepted counterpart: all four escapes inside quotes, and a field code as part of an
  // unquoted word.
  EXPECT_EQ(SplitExecLine(QStringLiteral("a \"b\\$\\`\\\"\\\\\" c%%d --x=%f")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b$`\"\\"), QStringLiteral("c%d"),
                         QStringLiteral("--x=%f")}));
}

// One control stands between each two neighbouring letters, so a failure shows which one was kept;
// the accented letter proves that other non-ASCII text stays.
TEST(DesktopEntry, DirectionControlsAreDropped) {
  EXPECT_EQ(WithoutDirectionControls(QStringLiteral(
                "a\u202ab\u202bc\u202cd\u202de\u202ef\u2066g\u2067h\u2068i\u2069j\u200ek\u200fl"
                "\u061cm\u00e9")),
            QStringLiteral("abcdefghijklm\u00e9"));
}
