#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"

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
