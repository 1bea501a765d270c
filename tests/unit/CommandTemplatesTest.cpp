/*
 * Checks the command templates, their statement kind and the server type lists against a fixture
 * and fixed strings. The templates must equal the fixture lines byte for byte and in order, and
 * ClassifyLine must take each of them as a statement. The last test ties the list entries and the
 * menu to the server type names by index.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/CommandTemplates.h"

namespace {

// The fixture ends every template with "|", so that trailing blanks show.
std::vector<std::string> FixtureTemplates() {
  std::ifstream in(std::string(VX_FIXTURES) + "/command-templates.txt", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.back(), '|');
    line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

TEST(CommandTemplates, AreTheSixtySixTemplatesBlanksIncluded) {
  const std::vector<std::string> expected = FixtureTemplates();
  // A fatal assertion, because the loop below indexes the fixture lines by template position.
  ASSERT_EQ(expected.size(), 66u);
  const auto& templates = CommandTemplates();
  for (std::size_t i = 0; i < templates.size(); ++i) {
    EXPECT_EQ(templates[i], expected[i]) << "template " << i + 1;
  }
  // Spot checks of the blanks that are easy to lose.
  EXPECT_EQ(templates[10], "GET \"<remote>\"  \"<local>\"");
  // Positions count from 0 here but from 1 in the failure message above, so this is "template 28".
  EXPECT_EQ(templates[27], "REMOTE-CD \"<remote directory>\"  ");
  EXPECT_EQ(templates[37], "WAITSECONDS \"<seconds>\" ");
}

TEST(CommandTemplates, EachIsAStatementOfTheLanguage) {
  for (std::string_view t : CommandTemplates()) {
    const LineClass c = ClassifyLine(t);
    EXPECT_EQ(c.kind, LineKind::Statement) << t;
  }
}

TEST(CommandTemplates, ServerTypeListsMatchTheNames) {
  const auto& names = ServerTypeNames();
  EXPECT_EQ(names[0], "Auto");
  EXPECT_EQ(names[2], "NT/Dos");
  EXPECT_EQ(names[12], "HP3000");
  const auto& entries = ServerTypeListEntries();
  EXPECT_EQ(entries.front(), "Automatic detect");
  // Starts at 1 because entry 0 differs on purpose: "Automatic detect" in the list, "Auto" among
  // the names.
  for (std::size_t i = 1; i < names.size(); ++i) EXPECT_EQ(entries[i], names[i]);
  const auto& menu = ServersMenuEntries();
  EXPECT_STREQ(menu[0].caption, "&Automatix detect");
  EXPECT_EQ(menu[1].caption, nullptr);  // the separator
  std::vector<int> tags;
  for (const ServersMenuEntry& e : menu) {
    if (e.caption != nullptr) tags.push_back(e.nameIndex);
  }
  EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}
