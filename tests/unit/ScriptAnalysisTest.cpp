// The language server's warnings against the runner's pre-run check: for each script that the
// runner refuses, the server warns on the line the runner names, with the runner's reason.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runner/Program.h"
#include "script/ScriptAnalysis.h"
#include "std/CodePage1252.h"

namespace {

std::vector<Finding> FindingsOf(const std::vector<std::string>& script) {
  std::vector<LineFacts> facts;
  std::vector<std::uint8_t> notable;
  for (const std::string& line : script) {
    facts.push_back(AnalyseLine(Cp1252Decode(line), {}));
    notable.push_back(Notable(facts.back()) ? 1 : 0);
  }
  return Findings(facts, notable, "");
}

}  // namespace

TEST(ScriptAnalysis, WarnsOfWhatTheRunnerRefusesWhereItRefusesIt) {
  const std::vector<std::vector<std::string>> scripts = {
      {"IF remote-exists(\"a\"", "ENDIF"},
      {"IF \"a\" =", "ENDIF"},
      {"NUMVARIABLE n", "ALLPARAMS GOTO x", ":x"},
      {"ALLPARAMS nothing at all"},
      {"ALLPARAMS LET =2"},
      {"ALLPARAMS INCREMENTAL-GET \"a\""},
      {"SEND \"a\" \"b\"", "INCREMENTAL-GET \"a\""},
      {"; a label", ":"},
      {":a", "GOTO a a"},
      {"#INCLUDE \"a.ftp\" \"b.ftp\""},
      {"CHARVARIABLE 1-x"},
      {"CHARVARIABLE a b"},
      {"LET =5"},
      {"CHARVARIABLE x", "LET y=5"},
      {"NUMVARIABLE n", "ALLPARAMS LET m=%%ALLPAR%%"},
      {"INPUT answer \"Go on?\""},
      {"IF success", "ELSE", "ELSE", "ENDIF"},
      {"ELSE"},
      {"IF success", "ENDIF", "ENDIF"},
      {"IF success", "IF not success", "ENDIF"},
      {"MESSAGE \"caf\xe9\"", "ALLPARAMS caf\xe9"},
  };
  for (const std::vector<std::string>& script : scripts) {
    std::string shown;
    for (const std::string& line : script) shown += line + " | ";
    int refusedLine = 0;
    std::string reason;
    try {
      CompileLines(script, "t.ftp");
      ADD_FAILURE() << "the runner runs " << shown;
      continue;
    } catch (const ScriptError& e) {
      refusedLine = e.Line();
      reason = std::string(e.what()).substr(("t.ftp:" + std::to_string(refusedLine) + ": ").size());
    }
    const std::vector<Finding> found = FindingsOf(script);
    ASSERT_EQ(found.size(), 1u) << shown;
    EXPECT_EQ(found[0].level, Finding::Level::Refusal) << shown;
    EXPECT_EQ(found[0].line + 1, static_cast<std::size_t>(refusedLine)) << shown;
    EXPECT_EQ(found[0].message, Cp1252ToUtf8(reason) + ": the runner refuses the script") << shown;
  }
}

TEST(ScriptAnalysis, ASoundScriptGetsNoWarning) {
  const std::vector<std::string> script = {"NUMVARIABLE n",
                                           "charvariable Answer",
                                           "LET n=1",
                                           "INPUT answer \"Go on?\"",
                                           "IF success",
                                           "IF not success",
                                           "ELSE",
                                           "ENDIF",
                                           "ENDIF",
                                           "ALLPARAMS LET n=2",
                                           "ALLPARAMS \"x\"",
                                           "ALLPARAMS SEND \"%%ALLPAR%%\"",
                                           ":lab",
                                           "SLEEP 100",
                                           "GOTO lab",
                                           "#INCLUDE \"other.ftp\""};
  EXPECT_EQ(FindingsOf(script), std::vector<Finding>{});
}

// The include is looked for by the script's own bytes, as the runner opens it, and named in
// UTF-8 in the message.
TEST(ScriptAnalysis, AnUnreadableIncludeIsLookedForByItsBytesAndNamedInUtf8) {
  const LineFacts facts = AnalyseLine(Cp1252Decode("#INCLUDE \"caf\xe9.ftp\""), {});
  std::vector<std::string> asked;
  const std::vector<Finding> found =
      Findings({facts}, {1}, "/scripts", [&asked](const std::string& path) {
        asked.push_back(path);
        return false;
      });
  EXPECT_EQ(asked, std::vector<std::string>{"/scripts/caf\xe9.ftp"});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].message, "the included file /scripts/caf\xc3\xa9.ftp cannot be read");
}

// A GOTO back to its label with nothing between (both included) that waits, asks for input or
// tests a condition is warned of on the GOTO's keyword; the runner still runs the script.
TEST(ScriptAnalysis, WarnsOfLoopsThatJumpBackWithNoWaitConditionOrInput) {
  struct Case {
    const char* shape;
    std::vector<std::string> script;
    std::vector<std::pair<std::size_t, std::string>> warned;  // GOTO line, label from 1
  };
  const std::vector<Case> cases = {
      {"busy", {"CHARVARIABLE z", ":top", "LET z=\"1\"", "GOTO \"top\""}, {{4, "TOP on line 2"}}},
      {"the label alone", {":top", "GOTO top"}, {{2, "TOP on line 1"}}},
      {"any case", {":Top", "goto TOP"}, {{2, "TOP on line 1"}}},
      {"transfers and programs take time but end nothing",
       {":top", "GET \"a\"", "LOCAL-EXECANDWAIT \"true\"", "MESSAGE \"x\"", "GOTO top"},
       {{5, "TOP on line 1"}}},
      {"a wait before the label",
       {"SLEEP 100", ":top", "BEEP", "GOTO top"},
       {{4, "TOP on line 2"}}},
      {"a label inside", {":top", ":inner", "BEEP", "GOTO top"}, {{4, "TOP on line 1"}}},
      {"a busy loop inside a paced one",
       {":outer", "WAITSECONDS 1", ":inner", "GOTO inner", "GOTO outer"},
       {{4, "INNER on line 3"}}},
      {"a jump that stays inside",
       {":top", ":again", "GOTO again", "GOTO top"},
       {{3, "AGAIN on line 2"}, {4, "TOP on line 1"}}},
      {"WAITSECONDS", {":top", "WAITSECONDS 5", "GOTO top"}, {}},
      {"SLEEP", {":top", "SLEEP 100", "GOTO top"}, {}},
      {"WAITFORFILE", {":top", "WAITFORFILE \"flag\"", "GOTO top"}, {}},
      {"INPUT", {"CHARVARIABLE a", ":top", "INPUT a \"again?\"", "GOTO top"}, {}},
      {"IF", {":top", "IF success", "BEEP", "ENDIF", "GOTO top"}, {}},
      {"an IF on the GOTO's own block", {":top", "IF not success", "GOTO top", "ENDIF"}, {}},
      {"a jump out", {":top", "GOTO out", "GOTO top", ":out"}, {}},
      {"a jump back further",
       {":first", "BEEP", ":top", "GOTO first", "GOTO top"},
       {{4, "FIRST on line 1"}}},
      {"forward", {"GOTO \"end\"", "BEEP", ":end"}, {}},
      // The included lines are not looked at: they may wait.
      {"an include", {":top", "#INCLUDE \"wait.ftp\"", "GOTO top"}, {}},
  };
  const std::string folder = testing::TempDir();
  std::ofstream(folder + "/wait.ftp") << "SLEEP 100\r\n";
  for (const Case& c : cases) {
    std::vector<std::pair<std::size_t, std::string>> warned;
    for (const Finding& f : FindingsOf(c.script)) {
      ASSERT_EQ(f.level, Finding::Level::Warning) << c.shape << ": " << f.message;
      const std::string prefix = "this GOTO jumps back to :";
      const std::string suffix = " with no wait, condition or input between: the loop never ends";
      ASSERT_TRUE(f.message.starts_with(prefix) && f.message.ends_with(suffix))
          << c.shape << ": " << f.message;
      EXPECT_EQ(f.start, c.script[f.line].find_first_not_of(' ')) << c.shape;
      warned.emplace_back(
          f.line + 1,
          f.message.substr(prefix.size(), f.message.size() - prefix.size() - suffix.size()));
    }
    EXPECT_EQ(warned, c.warned) << c.shape;
    EXPECT_NO_THROW(CompileLines(c.script, "t.ftp", folder))
        << c.shape << ": a warning, not a refusal";
  }
}

// Loops inside loops inside loops, each closed by its own GOTO: every one is found, and the
// search does not walk each stretch again for each GOTO.
TEST(ScriptAnalysis, FindsEveryLoopOfDeeplyNestedOnes) {
  constexpr int kDepth = 20000;
  std::vector<std::string> script;
  for (int i = 0; i < kDepth; ++i) script.push_back(":l" + std::to_string(i));
  for (int i = kDepth; i-- > 0;) script.push_back("GOTO l" + std::to_string(i));
  const std::vector<Finding> found = FindingsOf(script);
  ASSERT_EQ(found.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(found.back().message,
            "this GOTO jumps back to :L0 on line 1 with no wait, condition or input between: the "
            "loop never ends");
}
