/*
 * Feeds the same bytes to the UTF-8 check and to both repairs, one marking bad bytes and the other
 * reading them as Windows-1252. Both repairs must end in valid UTF-8. The notice texts are held to
 * the same rule, with markup escaped on request.
 */
#include <gtest/gtest.h>

#include <string>

#include "std/NoticeText.h"
#include "std/Utf8Text.h"

// Well-formed UTF-8 as Unicode defines it, and what each conversion makes of the rest.
TEST(Utf8Text, OnlyWellFormedSequencesCountAsUtf8) {
  // Each bad byte gets its own U+FFFD (EF BF BD), so the cut sequence E2 82 gives two of them.
  // Valid sequences stay as they are even beside a bad byte: C3 A9 E9 becomes C3 A9 C3 A9.
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
    std::string replaced;  // ReplaceInvalidUtf8
    std::string mixed;     // Utf8OrCp1252ToUtf8
  } cases[] = {
      {"ASCII", "a.txt", true, "a.txt", "a.txt"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"the highest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a Latin-1 letter", "caf\xE9", false, "caf\xEF\xBF\xBD", "caf\xC3\xA9"},
      {"a Windows-1252 sign", "\x80", false, "\xEF\xBF\xBD", "\xE2\x82\xAC"},
      {"a cut sequence at the end", "a\xE2\x82", false, "a\xEF\xBF\xBD\xEF\xBF\xBD",
       "a\xC3\xA2\xE2\x80\x9A"},
      {"a stray continuation byte", "\xA9x", false, "\xEF\xBF\xBDx", "\xC2\xA9x"},
      {"an overlong slash", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD", "\xC3\x80\xC2\xAF"},
      {"an overlong three-byte form", "\xE0\x80\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"a lead byte that never starts one", "\xFF", false, "\xEF\xBF\xBD", "\xC3\xBF"},
      {"UTF-8 beside a Latin-1 byte", "\xC3\xA9\xE9", false, "\xC3\xA9\xEF\xBF\xBD",
       "\xC3\xA9\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
    EXPECT_EQ(ReplaceInvalidUtf8(c.bytes), c.replaced) << c.what;
    EXPECT_EQ(Utf8OrCp1252ToUtf8(c.bytes), c.mixed) << c.what;
    // Checking the results themselves also catches an expected string in the table that is
    // malformed.
    EXPECT_TRUE(IsValidUtf8(ReplaceInvalidUtf8(c.bytes))) << c.what;
    EXPECT_TRUE(IsValidUtf8(Utf8OrCp1252ToUtf8(c.bytes))) << c.what;
  }
}

TEST(NoticeText, BodiesAreEscapedForMarkupAndEveryTextIsUtf8) {
  const std::string name = "/s/<a href=\"x\">&amp;</a>caf\xE9.ftp";
  // An ampersand is escaped even where it already begins an entity, so the name is shown
  // literally; double quotes stay as they are.
  EXPECT_EQ(NoticeBody(name, true),
            "/s/&lt;a href=\"x\"&gt;&amp;amp;&lt;/a&gt;caf\xEF\xBF\xBD.ftp");
  EXPECT_EQ(NoticeBody(name, false), "/s/<a href=\"x\">&amp;</a>caf\xEF\xBF\xBD.ftp");
  EXPECT_EQ(NoticeSummary("caf\xE9.ftp: done"), "caf\xEF\xBF\xBD.ftp: done");
}
