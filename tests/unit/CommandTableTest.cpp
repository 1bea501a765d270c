#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/CommandTemplates.h"
#include "script/StatementCatalogue.h"
#include "script/StatementHelp.h"
#include "script/StatementTable.h"

TEST(CommandTable, HoldsTheKeywordsInTestOrder) {
  // One keyword a line, ended by "|" so that trailing blanks are visible.
  std::ifstream fixture(VX_FIXTURES "/keywords.txt");
  ASSERT_TRUE(fixture);
  std::string line;
  size_t i = 0;
  while (std::getline(fixture, line)) {
    ASSERT_LT(i, CommandTable.size());
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '|');
    line.pop_back();
    EXPECT_EQ(CommandTable[i], line) << "keyword " << i + 1;
    EXPECT_GE(CommandTable[i].size(), 2u) << "lines are matched by their first two characters";
    ++i;
  }
  EXPECT_EQ(i, 150u);
}

TEST(ClassifyLine, DecidesKindAndKeyword) {
  struct Case {
    const char* line;
    LineKind kind;
    const char* keyword;
  };
  const Case cases[] = {
      {"connect", LineKind::Statement, "CONNECT"},
      {"   \tConnect", LineKind::Statement, "CONNECT"},
      {"ConnectNow", LineKind::Statement, "CONNECT"},
      {"GET", LineKind::Unrecognised, nullptr},
      {"GET ", LineKind::Unrecognised, nullptr},  // the trailing blank is trimmed
      {"get \"a\" \"b\"", LineKind::Statement, "GET "},
      {"GETTREENEW \"x\" \"y\"", LineKind::Statement, "GETTREENEW"},
      {"GETTREE \"x\" \"y\"", LineKind::Statement, "GETTREE "},
      {"GETIFNEWER \"a\" \"b\"", LineKind::Statement, "GETIFNEWER "},
      {"SENDEMAIL", LineKind::Statement, "SENDEMAIL"},
      {"IF REMOTE-EXISTS(\"x\") THEN", LineKind::Statement, "IF "},
      {"REMOTE-EXISTS(\"x\")", LineKind::Statement, "REMOTE-EXISTS("},
      {"DIALENTRY=\"Office\"", LineKind::Statement, "DIALENTRY="},
      {"DIALLOGINPASSWORD=x", LineKind::Statement, "DIALLOGINPASSWORD="},
      {"DIALUP", LineKind::Statement, "DIAL"},
      {"ZIPPASSWORD \"x\"", LineKind::Statement, "ZIPPASSWORD "},
      {"ZIPPASSWORD=x", LineKind::Statement, "ZIP"},
      {"INPUT v \"Text\"", LineKind::Statement, "INPUT "},
      {"INPUTREAD x", LineKind::Statement, "INPUTREAD "},
      {";HOST=x", LineKind::Comment, nullptr},
      {"  :CONNECT", LineKind::Label, nullptr},
      {"PASSWORD =\"x\"", LineKind::Unrecognised, nullptr},
      {"", LineKind::Blank, nullptr},
      {" \t \x01 ", LineKind::Blank, nullptr},
      {"HOST \"x\"", LineKind::Unrecognised, nullptr},
      {"\xE4GET", LineKind::Unrecognised, nullptr},
  };
  for (const Case& c : cases) {
    LineClass got = ClassifyLine(c.line);
    EXPECT_EQ(got.kind, c.kind) << c.line;
    if (c.keyword) {
      ASSERT_GE(got.command, 0) << c.line;
      EXPECT_EQ(CommandTable[static_cast<size_t>(got.command)], c.keyword) << c.line;
    } else {
      EXPECT_EQ(got.command, -1) << c.line;
    }
  }
}

TEST(ClassifyLine, EveryKeywordRecognisesItselfInAnyCase) {
  for (size_t i = 0; i < CommandTable.size(); ++i) {
    std::string line(CommandTable[i]);
    for (char& c : line) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    line += "x";  // keeps a trailing blank inside the line
    LineClass got = ClassifyLine("  " + line);
    ASSERT_EQ(got.kind, LineKind::Statement) << line;
    // No earlier keyword is a prefix of a later one, so each keyword wins its own line.
    EXPECT_EQ(got.command, static_cast<int>(i)) << line;
  }
}

TEST(MatchCommand, AgreesWithTheScanOverEveryKeywordAndItsNeighbours) {
  // Without a slot for every keyword the matcher still agrees, through the scan, but slowly.
  EXPECT_TRUE(KeywordLookupIsPerfect());
  std::vector<std::string> lines = {
      "CONNECTED", "DIALX", "DIAL", "ZIPPASSWORD x", "ZIPX", "ELSEWHERE", "GETX y", "GET\tx", "=",
      "(", " ", "x", std::string(40, 'A'), "REMOTE-CDX", "LOCAL-MD", "\xE4GET",
      // Control characters next to the bytes they differ from in
      // one bit: "=" and "(" and " ", "-" and "#" and letters.
      std::string("HOST\x1D"
                  "x"),
      std::string("GET\x00x", 5),
      "SEND\x08"
      "a)",
      "REMOTE\x0D"
      "CD",
      "\x03INCLUDE x", "connect\x01", "GET\x01 x", "H\x0FST=x", "SHOWAPP\x7F", "@ET x", "G\xC5T x"};
  for (std::string_view keyword : CommandTable) {
    const std::string k(keyword);
    for (const std::string& tail : {std::string(), std::string("x"), std::string(" y"),
                                    std::string("=1"), std::string("(a)"), std::string("\t")}) {
      lines.push_back(k + tail);
      lines.push_back(k.substr(0, k.size() - 1) + tail);
      std::string lower = k + tail;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      lines.push_back(lower);
    }
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(MatchCommand(line), MatchCommandByScan(line)) << line;
    // The same line inside a larger buffer, followed by bytes that would match if read.
    const std::string buffer = line + "ET \"x\" ZIPPASSWORD=(1) HOST=";
    EXPECT_EQ(MatchCommand(std::string_view(buffer).substr(0, line.size()), buffer.size()),
              MatchCommandByScan(line))
        << line;
  }
}

namespace {

// A fixture of one text a line, ended by "|" so that trailing blanks are visible.
std::vector<std::string> FixtureLines(const char* name) {
  std::ifstream in(std::string(VX_FIXTURES) + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.back(), '|') << name;
    line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(StatementCatalogue, ColoursEachWordWithTheTerminatorOfItsGroup) {
  // The colouring's four groups in their order: 13 ending in "=", 2 in "(", 30 in a blank, and
  // 105 bare words.
  const std::vector<std::string> expected = FixtureLines("colour-prefixes.txt");
  ASSERT_EQ(expected.size(), 150u);
  std::vector<std::string> got;
  for (const KeywordRow& row : kCatalogue) {
    std::string prefix(row.Word());
    if (const char t = ColourTerminator(row.colourEnd)) prefix += t;
    got.push_back(prefix);
  }
  std::vector<std::string> sortedExpected = expected;
  std::sort(sortedExpected.begin(), sortedExpected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, sortedExpected);
  // The groups as the colouring gives them, in its own order.
  const auto groupOf = [](const std::string& prefix) {
    return prefix.back() == '=' ? 0 : prefix.back() == '(' ? 1 : prefix.back() == ' ' ? 2 : 3;
  };
  EXPECT_TRUE(std::is_sorted(
      expected.begin(), expected.end(),
      [&](const std::string& a, const std::string& b) { return groupOf(a) < groupOf(b); }));
  int counts[4] = {};
  for (const std::string& prefix : expected) ++counts[groupOf(prefix)];
  EXPECT_EQ(std::vector<int>(std::begin(counts), std::end(counts)),
            (std::vector<int>{13, 2, 30, 105}));
}

TEST(StatementCatalogue, EachTemplateIsALineOfItsOwnKeyword) {
  int templates = 0;
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    const KeywordRow& row = kCatalogue[i];
    if (row.menuPlace == 0) {
      EXPECT_TRUE(row.menuTemplate.empty()) << row.text;
      continue;
    }
    ++templates;
    EXPECT_EQ(CommandTemplates()[row.menuPlace - 1u], row.menuTemplate);
    if (row.text.back() == '(') {
      // An existence test is written as the condition of an IF.
      EXPECT_EQ(row.menuTemplate.rfind("IF " + std::string(row.text), 0), 0u) << row.menuTemplate;
    } else {
      EXPECT_EQ(ClassifyLine(row.menuTemplate).command, static_cast<int>(i)) << row.menuTemplate;
    }
  }
  EXPECT_EQ(templates, 66);
}

TEST(StatementCatalogue, RolesAndFormRulesBelongToTheirStatements) {
  const struct {
    std::string_view text;
    KeywordRole role;
    FormRule form;
  } cases[] = {
      {"CHARVARIABLE", KeywordRole::Declares, FormRule::OneName},
      {"NUMVARIABLE", KeywordRole::Declares, FormRule::OneName},
      {"REALVARIABLE", KeywordRole::Declares, FormRule::OneName},
      {"LET ", KeywordRole::Assigns, FormRule::NameBeforeEquals},
      {"INPUT ", KeywordRole::Assigns, FormRule::NameFirst},
      {"IF ", KeywordRole::OpensBlock, FormRule::Condition},
      {"ELSE", KeywordRole::SplitsBlock, FormRule::None},
      {"ENDIF", KeywordRole::ClosesBlock, FormRule::None},
      {"GOTO ", KeywordRole::Jumps, FormRule::OneLabel},
      {"#INCLUDE ", KeywordRole::Includes, FormRule::OneFileName},
      {"ALLPARAMS ", KeywordRole::Repeats, FormRule::Repeat},
  };
  for (const KeywordRow& row : kCatalogue) {
    KeywordRole role = KeywordRole::None;
    FormRule form = FormRule::None;
    for (const auto& c : cases) {
      if (c.text == row.text) {
        role = c.role;
        form = c.form;
      }
    }
    EXPECT_EQ(row.role, role) << row.text;
    EXPECT_EQ(row.form, form) << row.text;
    if (role != KeywordRole::None) {
      EXPECT_TRUE(row.statement.has_value()) << row.text;
    }
  }
}

TEST(StatementCatalogue, TheRunnersStatementsInTheOrderOfTheirIds) {
  const std::span<const Statement> rows = Statements();
  ASSERT_EQ(rows.size(), kRunnableCount);
  EXPECT_EQ(kRunnableCount, 82u);  // the 68 others the runner refuses
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(rows[i].id), i);
    const int command = CommandOf(rows[i].id);
    ASSERT_GE(command, 0);
    EXPECT_EQ(rows[i].keyword, CommandTable[static_cast<std::size_t>(command)]);
    EXPECT_EQ(StatementFor(command), &rows[i]);
  }
}

TEST(StatementCatalogue, PlacesAreFoundByText) {
  // "DIALENTRY=" is keyword 74, the one whose argument is checked.
  EXPECT_EQ(kDialEntryCommand, 73);
  EXPECT_EQ(CommandTable[kDialEntryCommand], "DIALENTRY=");
  EXPECT_EQ(CatalogueIndex("DIAL"), 78);
  EXPECT_EQ(CatalogueIndex("DIALENTRY"), -1);  // the terminator is part of the text
  EXPECT_EQ(CatalogueIndex(StatementId::Goto), CatalogueIndex("GOTO "));
  EXPECT_EQ(CatalogueRow(kDialEntryCommand)->text, "DIALENTRY=");
  EXPECT_EQ(CatalogueRow(-1), nullptr);
  EXPECT_EQ(CatalogueRow(static_cast<int>(kCommandCount)), nullptr);
  // The settings are keywords 1 to 10, 74, 77 and 78.
  std::vector<int> settings;
  for (int k = 0; k < static_cast<int>(kCommandCount); ++k) {
    if (IsSettingKeyword(k)) settings.push_back(k + 1);
  }
  EXPECT_EQ(settings, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 74, 77, 78}));
}
