#include <gtest/gtest.h>

#include "script/CheckScriptSyntax.h"

using Lines = std::vector<std::string>;

TEST(CheckScriptSyntax, PassesCommentsLabelsBlanksAndStatements) {
  Lines script = {"; a comment", ":Done",        "",     "   \t",
                  "connectx",    "Host=\"ftp\"", "DIAL", "DIALLOGINUSER=\"x\""};
  SyntaxCheckResult r = CheckScriptSyntax(script, {});
  EXPECT_FALSE(r.SyntaxErrorFound);
  EXPECT_FALSE(CheckScriptSyntax(Lines{}, {}).SyntaxErrorFound);
}

TEST(CheckScriptSyntax, ReportsTheFirstFaultyLineOnly) {
  Lines script = {"connect", "HOST \"x\"", "GET", "bogus"};
  SyntaxCheckResult r = CheckScriptSyntax(script, {});
  EXPECT_TRUE(r.SyntaxErrorFound);
  EXPECT_EQ(r.SyntaxErrorLine, 1);
  EXPECT_EQ(r.SyntaxErrorText, "");
  r = CheckScriptSyntax(Lines{"connect", "GET"}, {});
  EXPECT_EQ(r.SyntaxErrorLine, 1);  // the last line
}

TEST(CheckScriptSyntax, LooksUpDialEntryNamesExactly) {
  const std::vector<std::string> entries = {"Office", "Home Line"};
  struct Case {
    const char* line;
    bool faulty;
  };
  const Case cases[] = {
      {"DialEntry=\"\"", true},           {"DIALENTRY= \"Office\"", false},
      {"DIALENTRY=\"office\"", true},     {"dialentry=Office", false},
      {"DIALENTRY=\"Home Line\"", false}, {"  DIALENTRY=\"Office\"  ", false},
      {"DIALENTRY=\"Office", false},      {"DIALENTRY=\"\"Office\"\"", true},
  };
  for (const Case& c : cases) {
    SyntaxCheckResult r = CheckScriptSyntax(Lines{"connect", c.line}, entries);
    EXPECT_EQ(r.SyntaxErrorFound, c.faulty) << c.line;
    if (c.faulty) {
      EXPECT_EQ(r.SyntaxErrorLine, 1);
      EXPECT_EQ(r.SyntaxErrorText, "Dial entry not found!");
    }
  }
  EXPECT_TRUE(CheckScriptSyntax(Lines{"DIALENTRY=\"Office\""}, {}).SyntaxErrorFound);
}
