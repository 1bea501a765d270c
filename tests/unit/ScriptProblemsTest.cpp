/*
 * Runs the editor's script checks, keyword completion and help line on short literal scripts, with
 * no window. The problem list is compared with what RunnerFindings reports for the same lines, so
 * the two sides must stay in step. The other tests are tables or single lookups: the word before
 * the caret, the case a keyword is written in, the words offered, and the help text found through
 * the index MatchCommand returns.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "cli/RunnerCheck.h"
#include "editor/ScriptProblems.h"
#include "editor/StatementCompletion.h"
#include "script/CommandTable.h"
#include "script/ScriptAnalysis.h"
#include "script/StatementHelp.h"

namespace {

QStringList Lines(std::initializer_list<const char*> lines) {
  QStringList out;
  for (const char* l : lines) out << QString::fromLatin1(l);
  return out;
}

}  // namespace

// The editor's words for what the runner refuses are Vxcheck --runner's, line for line; what the
// language cannot read comes on top as errors.
TEST(ScriptProblems, WarningsAreTheRunnersRefusalsInItsWordsAndErrorsTheUnreadableLines) {
  QTemporaryDir dir;
  // The temporary folder is empty, so missing.ftp cannot be found in it. The label ":again" stands
  // at indexes 2 and 6, and only index 3 holds a word the language does not know.
  const QStringList lines =
      Lines({"HOST=example.com", "#INCLUDE missing.ftp", ":again", "NOSUCHWORD here",
             "GOTO nowhere", "ENDIF", ":again", "LET undeclared=1", "CONNECT"});
  const std::vector<Problem> problems = AnalyseScriptLines(lines, dir.path().toStdString(), {});
  std::vector<std::string> bytes;
  for (const QString& l : lines) bytes.push_back(l.toStdString());
  // The runner's side takes a script path where the editor's takes a folder. Naming s.ftp inside
  // the same folder makes both look for includes in one place; the file itself is not created
  // here.
  const std::vector<Finding> runner =
      RunnerFindings(bytes, QDir(dir.path()).filePath(QStringLiteral("s.ftp")).toStdString(), {});
  std::vector<Problem> warnings;
  for (const Problem& p : problems) {
    if (!p.error) warnings.push_back(p);
  }
  // This must stop the test on a mismatch, since the loop below indexes warnings by the runner's
  // count. Filtering kept the order, so equal indexes must hold the same finding.
  ASSERT_EQ(warnings.size(), runner.size());
  // Without a lower bound, two empty lists would agree and the comparison would prove nothing.
  ASSERT_GE(runner.size(), 5u);
  for (std::size_t i = 0; i < runner.size(); ++i) {
    EXPECT_EQ(warnings[i].line, static_cast<int>(runner[i].line));
    EXPECT_EQ(warnings[i].message.toStdString(), runner[i].message);
  }
  std::vector<int> errorLines;
  for (const Problem& p : problems) {
    if (p.error) errorLines.push_back(p.line);
  }
  EXPECT_EQ(errorLines, std::vector<int>{3});
  // In line order, whatever order the analysis found them in (labels twice come first).
  EXPECT_TRUE(std::is_sorted(problems.begin(), problems.end(),
                             [](const Problem& a, const Problem& b) { return a.line < b.line; }));
  EXPECT_EQ(
      ProblemText(problems.front()),
      QStringLiteral("Line 2: the included file %1/missing.ftp cannot be read").arg(dir.path()));
}

TEST(ScriptProblems, AnUnnamedScriptsIncludesAreNotLookedAt) {
  // The empty second argument is the folder of a script not yet saved. With nowhere to look for
  // missing.ftp, no problem is reported, where the first test gets one for the same line.
  EXPECT_TRUE(AnalyseScriptLines(Lines({"#INCLUDE missing.ftp"}), {}, {}).empty());
}

TEST(ScriptProblems, TheCountNamesEachKindInItsNumber) {
  // The two differ in the error flag alone, which is what the count sorts them by; the order they
  // come in does not matter.
  const Problem error{0, 0, 1, true, {}};
  const Problem warning{0, 0, 1, false, {}};
  const struct {
    std::vector<Problem> problems;
    const char* text;
  } cases[] = {
      {{}, "No problems"},
      {{error}, "1 error"},
      {{warning}, "1 warning"},
      {{error, error, warning}, "2 errors, 1 warning"},
      {{warning, error, warning, warning}, "1 error, 3 warnings"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProblemCountText(c.problems).toStdString(), c.text);
  }
}

// A word counts only when the caret stands right at its end and nothing but blanks comes before
// it. In "  ge" with the caret at 4 the word starts at 2; in "GET x" at 5 the x is a second word,
// so there is none.
TEST(StatementCompletion, TheWordBeforeTheCaretIsTheLinesFirstOnly) {
  const struct {
    const char* line;
    int caret;
    int start;  // -1: no word
    const char* text;
  } cases[] = {
      {"ge", 2, 0, "ge"},   {"  ge", 4, 2, "ge"}, {"  ", 2, -1, ""},
      {"GET x", 5, -1, ""}, {"ge x", 1, -1, ""},  // the caret inside the word
      {"ge x", 2, 0, "ge"}, {"", 0, -1, ""},      {"\tHO", 3, 1, "HO"},
  };
  for (const auto& c : cases) {
    const std::optional<TypedWord> word = WordBeforeCaret(QString::fromLatin1(c.line), c.caret);
    if (c.start < 0) {
      EXPECT_FALSE(word) << c.line;
    } else {
      // The word is an optional, so it must be known to be there before it is read.
      ASSERT_TRUE(word) << c.line;
      EXPECT_EQ(word->start, c.start);
      EXPECT_EQ(word->text.toStdString(), c.text);
    }
  }
}

// Typed letters in one case set the whole keyword, and a capital followed by a small letter gives
// "Get ". A single capital counts as all capitals, and the mix "gE" leaves the keyword as the
// table has it. Signs such as "#" and "-" have no say in it.
TEST(StatementCompletion, TheKeywordTakesTheCaseTyped) {
  const struct {
    const char* keyword;
    const char* typed;
    const char* written;
  } cases[] = {
      {"GET ", "ge", "get "},
      {"GET ", "GE", "GET "},
      {"GET ", "Ge", "Get "},
      {"GET ", "G", "GET "},
      {"GET ", "gE", "GET "},
      {"HOST=", "ho", "host="},
      {"#INCLUDE ", "#in", "#include "},
      {"REMOTE-LIST", "remote-", "remote-list"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        InCaseTyped(QString::fromLatin1(c.keyword), QString::fromLatin1(c.typed)).toStdString(),
        c.written);
  }
}

TEST(StatementCompletion, OffersTheStatementsTheRunnerCarriesOutOnce) {
  const QStringList words = CompletionWords();
  EXPECT_TRUE(words.contains(QStringLiteral("GET")));
  EXPECT_TRUE(words.contains(QStringLiteral("HOST=")));
  // removeDuplicates changes the list and returns how many it took out, so it works on a copy.
  QStringList once = words;
  EXPECT_EQ(once.removeDuplicates(), 0);
  for (const QString& w : words) EXPECT_FALSE(w.endsWith(QLatin1Char(' '))) << w.toStdString();
}

TEST(StatementHelp, TheHelpLineNamesTheKeywordItsRoleAndItsUsage) {
  const int get = MatchCommand("GET a b");
  ASSERT_GE(get, 0);
  std::string usage(StatementUsage(get));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // also proves the text is not empty and holds a letter, which the trimming loop below relies on
  // to end.
  ASSERT_EQ(usage.rfind("GET ", 0), 0u) << usage;
  while (usage.back() == ' ') usage.pop_back();
  EXPECT_EQ(StatementHelpLine(get), "GET \u2014 a statement\n" + usage);
  const int host = MatchCommand("HOST=x");
  EXPECT_EQ(StatementHelpLine(host).rfind("HOST= \u2014 a setting of the run\n", 0), 0u);
  // A keyword of the language that the runner refuses says so.
  const int mail = MatchCommand("SENDEMAIL");
  ASSERT_GE(mail, 0);
  // Only the start is compared, because the usage text follows it.
  EXPECT_EQ(StatementHelpLine(mail).rfind(
                "SENDEMAIL \u2014 a statement the runner does not carry out", 0),
            0u)
      << StatementHelpLine(mail);
}
