// The language server's warnings against the runner's pre-run check: for each script that the
// runner refuses, the server warns on the line the runner names, with the runner's reason.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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
    EXPECT_EQ(found[0].message, reason + ": the runner refuses the script") << shown;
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

// Includes through a resolver of the caller's: each relative name resolved against its includer's
// folder, what an include holds reported on the document's #INCLUDE, and the runner's bounds.
TEST(ScriptAnalysis, IncludesAreTakenInThroughTheResolverWithinTheRunnersBounds) {
  std::map<std::string, std::string> files = {
      {"/s/sub/a.inc", "#INCLUDE \"b.inc\"\r\n"},
      {"/s/sub/b.inc", ":There\r\nCHARVARIABLE v\r\nIF remote-exists(\"x\")\r\n"},
      {"/s/bad.inc", "CHARVARIABLE w\r\nGOTO Gone\r\n"},
      {"/s/nul.inc", std::string("TIMEOUT=1\r\nTIMEOUT=\0\r\n", 22)},
      {"/s/self.inc", "#INCLUDE \"self.inc\"\r\n"},
  };
  std::vector<std::pair<std::string, std::string>> asked;
  const IncludeResolver resolve = [&](const std::string& name, const std::string& folder) {
    asked.emplace_back(name, folder);
    const std::string path = folder + "/" + name;
    IncludedText text{path, path.substr(0, path.rfind('/')), std::nullopt, {}};
    if (const auto found = files.find(path); found != files.end()) {
      text.bytes = found->second;
    } else {
      text.failure = "the included file " + path + " cannot be read";
    }
    return text;
  };
  auto findings = [&resolve](const std::vector<std::string>& script) {
    std::vector<LineFacts> facts;
    std::vector<std::uint8_t> notable;
    for (const std::string& line : script) {
      facts.push_back(AnalyseLine(Cp1252Decode(line), {}));
      notable.push_back(Notable(facts.back()) ? 1 : 0);
    }
    std::vector<std::string> shown;
    for (const Finding& f : AnalyseScript(facts, notable, "/s", resolve)) {
      shown.push_back(std::to_string(f.line) + ":" + std::to_string(f.start) + "-" +
                      std::to_string(f.end) + " " + std::string(f.rule) + " " + f.message);
    }
    return shown;
  };
  // Labels, declarations and an IF block that the script's ENDIF closes, two includes deep.
  EXPECT_EQ(findings({"GOTO There", "#INCLUDE \"sub/a.inc\"", "LET v=\"1\"", "ENDIF"}),
            std::vector<std::string>{});
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"sub/a.inc", "/s"},
                                                                     {"b.inc", "/s/sub"}}));
  EXPECT_EQ(findings({"TIMEOUT=1", "#INCLUDE \"bad.inc\"", "#INCLUDE \"nul.inc\"",
                      "#INCLUDE \"self.inc\"", "#INCLUDE \"gone.inc\""}),
            (std::vector<std::string>{
                "1:0-9 VXR005 in bad.inc, line 2: GOTO finds no label \"GONE\": the runner "
                "refuses the script",
                "2:0-9 VX003 in nul.inc, line 2: a NUL byte: the text after it is not read: the "
                "runner refuses the script",
                "3:0-9 VXR007 in self.inc, line 1: \"self.inc\" includes itself: the runner "
                "refuses the script",
                "4:0-9 VXR007 the included file /s/gone.inc cannot be read"}));
  // 16 includes nested are taken in, 17 are not; 1,000 include statements are, 1,001 are not.
  for (int i = 1; i <= 17; ++i) {
    files["/s/n" + std::to_string(i) + ".inc"] =
        i == 17 ? "TIMEOUT=1\r\n" : "#INCLUDE \"n" + std::to_string(i + 1) + ".inc\"\r\n";
  }
  files["/s/n17.inc"] = "TIMEOUT=1\r\n";
  EXPECT_EQ(findings({"#INCLUDE \"n2.inc\""}), std::vector<std::string>{});
  EXPECT_EQ(findings({"#INCLUDE \"n1.inc\""}),
            std::vector<std::string>{"0:0-9 VXR007 in n16.inc, line 1: includes are nested more "
                                     "than 16 deep: the runner refuses the script"});
  files["/s/empty.inc"] = "";
  std::vector<std::string> many(1000, "#INCLUDE \"empty.inc\"");
  EXPECT_EQ(findings(many), std::vector<std::string>{});
  many.push_back("#INCLUDE \"empty.inc\"");
  EXPECT_EQ(findings(many),
            std::vector<std::string>{"1000:0-9 VXR007 more than 1000 includes are taken in: the "
                                     "runner refuses the script"});
}
