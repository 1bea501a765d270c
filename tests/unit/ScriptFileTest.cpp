#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "script/ScriptFile.h"

using Lines = std::vector<std::string>;

TEST(ScriptFile, SplitsAtEveryKindOfLineEnd) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\r", {"a", ""}},  // LF then a lone CR: two line ends
      {"a\r\r\n", {"a", ""}},
      {"\n", {""}},
      {std::string("ab\0cd\r\nef", 9), {"ab"}},
      {std::string("\0", 1), {}},
      {"x\xFFy\r\n", {"x\xFFy"}},
  };
  for (const auto& [bytes, lines] : cases) EXPECT_EQ(SplitScriptBytes(bytes), lines) << bytes;
}

TEST(ScriptFile, WritesCrLfAfterEveryLine) {
  EXPECT_EQ(JoinScriptLines({}), "");
  EXPECT_EQ(JoinScriptLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  Lines lines = {"connect", "", "  get \"a\" \"b\"", ""};
  EXPECT_EQ(SplitScriptBytes(JoinScriptLines(lines)), lines);
}

TEST(ScriptFile, ReadsFilesAndNamesTheOnesItCannot) {
  const std::string path = ::testing::TempDir() + "/readme.ftp";
  std::ofstream(path, std::ios::binary) << std::string("a\0b", 3);
  EXPECT_EQ(ReadFileBytes(path), std::string("a\0b", 3));
  std::remove(path.c_str());
  try {
    ReadFileBytes(path);
    FAIL() << "no error for a missing file";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
  EXPECT_THROW(ReadFileBytes(::testing::TempDir()), std::runtime_error);
}
