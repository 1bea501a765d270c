#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The lines of `bytes` found a byte at a time: what the block-wise split must agree with.
Lines SplitByteByByte(const std::string& bytes) {
  Lines lines;
  std::string line;
  bool open = false;  // some text, or no line end yet, since the last line end
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\0') break;
    if (c == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

TEST(ScriptFile, SplitsLongTextsAcrossBlocksAsByteByByte) {
  // Line ends and NUL bytes on and around the 16- and 64-byte block edges, a CR LF split by an
  // edge, runs of line ends, and pseudo-random mixtures.
  std::vector<std::string> texts;
  for (size_t at : {15, 16, 63, 64, 65, 127, 128}) {
    for (const char* end : {"\r\n", "\r", "\n", "\n\r", "\r\r\n"}) {
      std::string t(200, 'x');
      t.replace(at, std::strlen(end), end);
      texts.push_back(t);
    }
    std::string nul(200, 'y');
    nul[at] = '\0';
    texts.push_back(nul);
  }
  texts.push_back(std::string(130, '\r'));
  texts.push_back(std::string(130, '\n'));
  uint32_t seed = 12345;
  for (int n = 0; n < 200; ++n) {
    std::string t;
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245 + 12345;
      const char pick[] = {'a', 'b', ' ', '\r', '\n', 'c'};
      t += pick[(seed >> 16) % 6];
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) EXPECT_EQ(SplitScriptBytes(t), SplitByteByByte(t)) << t;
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
