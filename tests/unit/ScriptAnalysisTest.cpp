// The language server's warnings against the runner's pre-run check: for each script that the
// runner refuses, the server warns on the line the runner names, with the runner's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/ScriptAnalysis.h"
#include "runner/Program.h"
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
    EXPECT_FALSE(found[0].error) << shown;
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
