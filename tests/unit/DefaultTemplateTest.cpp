/*
 * Compares the starter script with its fixture line by line, then runs it through ClassifyLine, so
 * that a change to the script or to the classifier shows here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "generate/DefaultTemplate.h"
#include "script/ClassifyLine.h"

namespace {

std::vector<std::string> FixtureLines(const char* name) {
  std::ifstream in(std::string(VX_FIXTURES) + "/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(DefaultTemplate, IsTheStarterScriptCharacterForCharacter) {
  const std::vector<std::string> expected = FixtureLines("default-template.txt");
  ASSERT_EQ(expected.size(), 46u);
  const auto& lines = DefaultTemplateLines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
  // std::getline yields an empty last line only if that line has its own line break, so the
  // fixture must end in two line breaks.
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[6], "Port=21");
  EXPECT_EQ(lines[9], "; Proxy=\"\"");
}

TEST(DefaultTemplate, EveryStatementBelongsToTheLanguage) {
  int statements = 0;
  for (std::string_view line : DefaultTemplateLines()) {
    const LineClass c = ClassifyLine(line);
    EXPECT_NE(c.kind, LineKind::Unrecognised) << line;
    // The comparison adds 1 for a statement and 0 for any other kind.
    statements += c.kind == LineKind::Statement;
  }
  EXPECT_EQ(statements, 12);
}
