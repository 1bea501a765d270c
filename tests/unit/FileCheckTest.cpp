#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/FileCheck.h"
#include "script/CommandTable.h"

namespace {

const std::vector<std::string> kDialEntries = {"Office"};

// Lines that cycle through every keyword (dial entries of the given name among them) up to
// `size` bytes, with faulty lines standing just before and just after each multiple of 4096
// bytes in the first 64 KB and of 64 KB after, and around the middle of the file, where a part
// may end: a line that begins with no keyword and a dial entry of no given name in turn. Gives
// the faulty lines, counted from 0.
std::string KeywordScript(std::size_t size, std::vector<std::size_t>& faulty) {
  std::vector<std::size_t> edges;
  for (std::size_t at = 4096; at < size; at += at < 65536 ? 4096 : 65536) edges.push_back(at);
  edges.push_back(size / 2);
  std::sort(edges.begin(), edges.end());
  std::string text;
  std::size_t edge = 0;
  for (std::size_t line = 0; text.size() < size; ++line) {
    // A fault a few bytes before an edge, and one just after it.
    if (edge < edges.size() && text.size() + 40 >= edges[edge]) {
      const bool after = text.size() >= edges[edge];
      text += faulty.size() % 2 == 0 ? "bogus " + std::to_string(line) : "DIALENTRY=\"Nowhere\"";
      text += "\r\n";
      faulty.push_back(line);
      if (after) ++edge;
      continue;
    }
    const std::size_t k = line % CommandTable.size();
    std::string statement = std::string(line % 3, ' ') + std::string(CommandTable[k]);
    if (static_cast<int>(k) == kDialEntryCommand) {
      statement += "\"Office\"";
    } else {
      if (statement.back() != ' ' && statement.back() != '=') statement += ' ';
      statement += "\"f" + std::to_string(line) + "\"";
    }
    text += statement + (line % 5 == 0 ? "\n" : "\r\n");
  }
  return text;
}

std::vector<std::size_t> LinesOf(const std::vector<LineFault>& faults) {
  std::vector<std::size_t> lines;
  for (const LineFault& f : faults) lines.push_back(f.line);
  return lines;
}

}  // namespace

// Just under and just over the size from which a file is checked by several threads, and at
// twelve times it, there also held to one processor (one thread alone, reading larger chunks):
// the file's check and the check of the same bytes in memory (one part, one thread) find the
// same faults, on the lines where they are, with the same reports.
TEST(FileCheck, OneThreadOrSeveralFindTheSameFaults) {
  cpu_set_t usable;
  ASSERT_EQ(sched_getaffinity(0, sizeof usable, &usable), 0);
  for (const std::size_t size : {kSplitFileFrom - 1000, kSplitFileFrom + 1000, 12 * kSplitFileFrom,
                                 12 * kSplitFileFrom + 1}) {
    const bool oneProcessor = size % 2 == 1;
    if (oneProcessor) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu(), &one);
      ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    }
    std::vector<std::size_t> faulty;
    const std::string text = KeywordScript(size, faulty);
    const std::string path = ::testing::TempDir() + "/file-check-" + std::to_string(size) + ".ftp";
    std::ofstream(path, std::ios::binary) << text;
    for (const bool all : {true, false}) {
      const std::vector<LineFault> inFile = CheckScriptFile(path, kDialEntries, all);
      const std::vector<LineFault> inMemory = CheckScriptText(text, kDialEntries, all);
      const std::vector<std::size_t> expected =
          all ? faulty : std::vector<std::size_t>(faulty.begin(), faulty.begin() + 1);
      EXPECT_EQ(LinesOf(inFile), expected) << size << " " << all;
      ASSERT_EQ(inFile.size(), inMemory.size()) << size << " " << all;
      for (std::size_t i = 0; i < inFile.size(); ++i) {
        EXPECT_EQ(inFile[i].line, inMemory[i].line);
        EXPECT_EQ(inFile[i].text, inMemory[i].text);
        EXPECT_EQ(inFile[i].why, inMemory[i].why);
        EXPECT_EQ(inFile[i].column, inMemory[i].column);
        EXPECT_EQ(inFile[i].rule, inMemory[i].rule);
      }
    }
    std::remove(path.c_str());
    if (oneProcessor) {
      ASSERT_EQ(sched_setaffinity(0, sizeof usable, &usable), 0);
    }
  }
}
