#include <gtest/gtest.h>

#include "script/ColourRule.h"

namespace {

const SpanColour R = SpanColour::Red, B = SpanColour::Blue, W = SpanColour::WindowText;
const SpanWeight Keep = SpanWeight::Unchanged, Bold = SpanWeight::Bold, Reg = SpanWeight::Regular;

// Command and label lines: the bold blue span, then the plain rest of the line.
std::vector<ColourSpan> Word(int start, int length, int lineLength) {
  return {{start, length, B, Bold}, {start + length, lineLength - start - length, W, Reg}};
}

}  // namespace

TEST(ColourRule, KindsAndSpansOfLines) {
  struct Case {
    std::u16string line;
    ColourKind kind;
    std::vector<ColourSpan> spans;
  };
  const Case cases[] = {
      {u"get a.txt b.txt", ColourKind::Command, Word(0, 3, 15)},
      {u"GET", ColourKind::Other, {}},
      {u"GET\tx", ColourKind::Other, {}},
      {u"   HOST=ftp", ColourKind::Command, Word(3, 4, 11)},
      {u"GETTREENEW a b", ColourKind::Command, Word(0, 10, 14)},
      {u"GETTREEX", ColourKind::Command, Word(0, 7, 8)},
      {u"ZIPPASSWORD=x", ColourKind::Command, Word(0, 3, 13)},
      {u"ZIPPASSWORD x", ColourKind::Command, Word(0, 11, 13)},
      {u"IF REMOTE-EXISTS(\"a\") THEN", ColourKind::Command, Word(0, 2, 26)},
      {u"REMOTE-EXISTS(\"a\")", ColourKind::Command, Word(0, 13, 18)},
      {u"GETIFNEWER a", ColourKind::Command, Word(0, 10, 12)},
      {u"GETIFNEWX", ColourKind::Command, Word(0, 8, 9)},
      {u"LOCAL-EXECANDWAIT x", ColourKind::Command, Word(0, 17, 19)},
      {u"DIALLOGINUSER=x", ColourKind::Command, Word(0, 13, 15)},
      {u"DIALUP", ColourKind::Command, Word(0, 4, 6)},
      {u"INPUTREAD x", ColourKind::Command, Word(0, 9, 11)},
      {u"INPUTREADX", ColourKind::Command, Word(0, 5, 10)},
      {u"  ; note", ColourKind::Comment, {{0, 8, R, Keep}}},
      {u":start  ", ColourKind::Label, Word(0, 6, 8)},
      {u"\t:x", ColourKind::Label, Word(1, 2, 3)},
      {u"", ColourKind::Other, {}},
      {u"  \t ", ColourKind::Other, {}},
      {u"PASSWORD =x", ColourKind::Other, {}},
      {u"GT a b", ColourKind::Other, {}},
  };
  for (const Case& c : cases) {
    ColourRule rule = ColourRuleForLine(c.line);
    EXPECT_EQ(rule.kind, c.kind) << std::string(c.line.begin(), c.line.end());
    EXPECT_EQ(rule.spans, c.spans) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(ColourRule, EveryPrefixColoursItsWord) {
  // The table's own keywords all colour: a bare keyword, one with its terminator, and so on.
  for (const char16_t* line :
       {u"connect", u"hangup", u"beep", u"sleep", u"notransferdialogs", u"#include \"x\"",
        u"let a=1", u"chmod", u"regcurrentconfigwrite", u"sendservertoserver"}) {
    ColourRule rule = ColourRuleForLine(line);
    EXPECT_EQ(rule.kind, ColourKind::Command) << std::u16string_view(line).size();
  }
}
