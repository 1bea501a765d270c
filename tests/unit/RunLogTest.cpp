// The collapsing of repeated lines and events (a loop), and the log's bound.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "runner/RepeatFilter.h"
#include "runner/RunEvents.h"
#include "runner/RunLog.h"
#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;
using Clock = RepeatFilter::Clock;

namespace {

// What a filter passed on: the lines written, and each count as "#lines:times" or
// "#lines:times?" for a count told while the repeats went on.
struct Passed {
  // Both callbacks append here, so counts and lines stand in the order in which the filter passed
  // them on.
  std::vector<std::string> out;
  // The callbacks keep a pointer to this object, so a Passed must stay where it was built: in a
  // copied or moved one they would still write to the old `out`. The last argument is the longest
  // block that the filter looks for, which is why a block of nine lines is left as it is in the
  // table below.
  RepeatFilter filter{[this](const std::string& line) { out.push_back(line); },
                      [this](const RepeatNote& note) {
                        out.push_back("#" + std::to_string(note.lines) + ":" +
                                      std::to_string(note.times) + (note.ended ? "" : "?"));
                      },
                      8};
};

// Every line is offered at one and the same instant, so no count can come from the passing of
// time, only from a power of ten. The closing Break ends a repeat that is still going on: for "a
// b" four times the input stops inside the repeat, and "#2:2" comes only then.
std::vector<std::string> Filtered(const std::vector<std::string>& lines) {
  Passed passed;
  const Clock::time_point now{};
  for (const std::string& line : lines) passed.filter.Offer(line, line, now);
  passed.filter.Break(now);
  return passed.out;
}

// The lines a filter's output stands for: each final count repeats the lines before it.
std::vector<std::string> Expanded(const std::vector<std::string>& out) {
  std::vector<std::string> lines;
  for (const std::string& item : out) {
    // A leading '#' marks a count, so no input line of these tests may begin with one.
    if (item.empty() || item[0] != '#') {
      lines.push_back(item);
      continue;
    }
    // A count told on the way is skipped, because the final one covers the same copies again.
    // Adding both would repeat them twice.
    if (item.back() == '?') continue;
    // For "#2:3" the colon is at 2, so the block is "2" and the times are "3": the last two lines
    // are added three more times.
    const std::size_t colon = item.find(':');
    const std::size_t block = std::stoul(item.substr(1, colon - 1));
    const std::size_t times = std::stoul(item.substr(colon + 1));
    EXPECT_LE(block, lines.size()) << item;
    // The block is copied out first, since inserting into `lines` may move its storage and leave
    // iterators into it invalid.
    const std::vector<std::string> copy(lines.end() - static_cast<std::ptrdiff_t>(block),
                                        lines.end());
    for (std::size_t t = 0; t < times; ++t) lines.insert(lines.end(), copy.begin(), copy.end());
  }
  return lines;
}

// Gives `before`, then `block` the given number of times, then `after`. Passing a list as its own
// `before` makes it grow, as the random test does.
std::vector<std::string> Repeat(std::vector<std::string> block, int times,
                                std::vector<std::string> before = {},
                                std::vector<std::string> after = {}) {
  std::vector<std::string> lines = std::move(before);
  for (int t = 0; t < times; ++t) lines.insert(lines.end(), block.begin(), block.end());
  lines.insert(lines.end(), after.begin(), after.end());
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

// The first two copies pass unchanged and only the third and later ones are counted, so five times
// "a" becomes "a", "a", "#1:3".
TEST(RepeatFilterTest, ABlockThatComesAgainIsWrittenTwiceThenCounted) {
  struct Case {
    const char* what;
    Lines in;
    Lines out;
  };
  // Where the last copy breaks off, "a b" might have begun a fourth copy; "z" shows that it did
  // not, so the count comes first and then "a b z" in full. In the last case the inner run wins:
  // the third "a" of each round is counted, and the outer block is never collapsed although it
  // comes three times.
  const Case cases[] = {
      {"one line", Repeat({"a"}, 5, {"x"}, {"y"}), {"x", "a", "a", "#1:3", "y"}},
      {"two lines", Repeat({"a", "b"}, 4), {"a", "b", "a", "b", "#2:2"}},
      {"three lines, the last copy broken off",
       Repeat({"a", "b", "c"}, 3, {}, {"a", "b", "z"}),
       {"a", "b", "c", "a", "b", "c", "#3:1", "a", "b", "z"}},
      {"twice is not yet a repeat", Repeat({"a", "b"}, 2, {}, {"c"}), {"a", "b", "a", "b", "c"}},
      {"a copy broken off before any was left out",
       {"a", "b", "a", "b", "a", "z"},
       {"a", "b", "a", "b", "a", "z"}},
      {"no block", {"a", "b", "a", "c", "a", "b"}, {"a", "b", "a", "c", "a", "b"}},
      {"a block longer than the filter looks back",
       Repeat({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 3),
       Repeat({"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 3)},
      {"a block within a block",
       Repeat({"x", "a", "a", "a"}, 3),
       {"x", "a", "a", "#1:1", "x", "a", "a", "#1:1", "x", "a", "a", "#1:1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filtered(c.in), c.out) << c.what;
    // Checks the table itself too: an expected output that loses or reorders a line fails here
    // even if the filter agrees with it.
    EXPECT_EQ(Expanded(c.out), c.in) << c.what;
  }
}

TEST(RepeatFilterTest, WhatItWritesStandsForEveryLineInItsOrder) {
  // Random runs of repeats over a few lines: the output always expands to the input, and a long
  // repeat comes to a few lines.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Lines in;
    while (in.size() < 400) {
      Lines block;
      // Lengths from 1 to 10 go past the 8 lines that the filter looks back, and only three
      // different letters make repeats inside a block likely.
      const std::size_t length = 1 + random() % 10;
      for (std::size_t i = 0; i < length; ++i)
        block.push_back(std::string(1, static_cast<char>('a' + random() % 3)));
      const int times = 1 + static_cast<int>(random() % 6);
      in = Repeat(block, times, in);
    }
    const Lines out = Filtered(in);
    ASSERT_EQ(Expanded(out), in) << "round " << round;
  }
  const Lines loop = Repeat({"let", "goto"}, 100'000);
  const Lines out = Filtered(loop);
  // The loop has 100,000 copies, of which 99,998 are left out. That makes four lines as they came,
  // counts at 10, 100, 1,000 and 10,000, and the final count: nine entries.
  EXPECT_LT(out.size(), 10u);
  EXPECT_EQ(Expanded(out), loop);
}

TEST(RepeatFilterTest, ACountIsToldAtPowersOfTenAndEveryFewSecondsWhileItGoesOn) {
  Passed passed;
  Clock::time_point now{};
  // The first two lines are written as they are and the next 1000 are left out, so the count
  // reaches 10, 100 and 1000 while the time stands still.
  for (int i = 0; i < 2 + 1000; ++i) passed.filter.Offer("a", "a", now);
  EXPECT_EQ(passed.out, (Lines{"a", "a", "#1:10?", "#1:100?", "#1:1000?"}));
  // A slow loop: the count is told at least every kTellEvery.
  passed.out.clear();
  // Each step is half of the interval, so every second line brings a count: 1001 is silent, 1002
  // is told, 1003 is silent, 1004 is told, and 1005 waits for the end of the repeat.
  for (int i = 0; i < 5; ++i) {
    now += RepeatFilter::kTellEvery / 2;
    passed.filter.Offer("a", "a", now);
  }
  EXPECT_EQ(passed.out, (Lines{"#1:1002?", "#1:1004?"}));
  // Another line ends the repeat: the final count, without '?', has to come before that line. It
  // gives the total of 1005, not what was added since the last count.
  passed.filter.Offer("b", "b", now);
  EXPECT_EQ(passed.out.back(), "b");
  EXPECT_EQ(passed.out[passed.out.size() - 2], "#1:1005");
}

TEST(RepeatFilterTest, CountsReadAsSyslogsDo) {
  // The fields are lines, times and whether the repeat has ended. Lines and times take their
  // singular separately, and a single line is named without its number.
  EXPECT_EQ(RepeatText({1, 1, true}, "line", "lines"), "the last line repeated 1 time");
  EXPECT_EQ(RepeatText({3, 10'000, true}, "line", "lines"),
            "the last 3 lines repeated 10,000 times");
  EXPECT_EQ(RepeatText({4, 1'234'567, false}, "event", "events"),
            "the last 4 events repeated 1,234,567 times so far");
  // Only a full HH:MM:SS at the very start is taken off, and the blanks after it stay. A shorter
  // time, or one further on in the line, leaves the text whole.
  EXPECT_EQ(WithoutClock("12:34:56  x.ftp:3  LET"), "  x.ftp:3  LET");
  EXPECT_EQ(WithoutClock("12:34  short"), "12:34  short");
  EXPECT_EQ(WithoutClock("==== 2027-01-02 12:00:00"), "==== 2027-01-02 12:00:00");
}

class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time in other processes
    // away from this file.
    m_path = fs::temp_directory_path() /
             ("vx-runlog-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    fs::remove(m_path);
    m_console = std::tmpfile();
    ASSERT_NE(m_console, nullptr);
  }
  void TearDown() override {
    std::fclose(m_console);
    fs::remove(m_path);
  }
  std::string Console() {
    // The stream was last written to, and C asks for a flush or a repositioning before it is read.
    // The rewind also makes each call return the whole text from the start.
    std::fflush(m_console);
    std::rewind(m_console);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_console)) > 0;) {
      text.append(buffer, n);
    }
    return text;
  }

  fs::path m_path;
  std::FILE* m_console = nullptr;
};

TEST_F(RunLogTest, LinesThatDifferOnlyInTheirTimeAreCollapsedInTheFileAndOnTheConsole) {
  {
    RunLog log(m_path.string(), m_console);
    for (int i = 0; i < 1000; ++i) {
      // The clock changes from one copy to the next, so no copy equals the one before it byte for
      // byte. They collapse only if the comparison leaves the clock out.
      const std::string clock = "12:00:" + std::string(i % 2 == 0 ? "01" : "02");
      log.WriteRecord(clock + "  job.ftp:3  LET z=\"1\"  -> OK");
      log.WriteRecord(clock + "  job.ftp:4  GOTO \"top\"  -> OK");
    }
    log.WriteRecord("12:00:03  job.ftp:5  MESSAGE \"out\"  -> OK");
    log.WriteEnd("==== exit code 0");
  }
  const std::string file = ReadAll(m_path);
  EXPECT_EQ(file, Console());
  EXPECT_LT(file.size(), 1000u) << file;
  // Of 1000 copies two are written, which leaves 998.
  EXPECT_NE(file.find("  the last 2 lines repeated 998 times\n"), std::string::npos) << file;
  EXPECT_NE(file.find("the last 2 lines repeated 100 times so far"), std::string::npos) << file;
  EXPECT_NE(file.find("MESSAGE \"out\"  -> OK\n==== exit code 0\n"), std::string::npos) << file;
}

TEST_F(RunLogTest, TheBoundStopsTheFileWithOneLineAndTheConsoleGoesOn) {
  {
    RunLog log(m_path.string(), m_console);
    log.SetLimit(1000);
    // No two of these lines are equal, so none is collapsed, and together they come to 1690 bytes
    // with their line ends, well over the bound.
    for (int i = 0; i < 200; ++i) log.WriteRecord("line " + std::to_string(i));
    log.WriteEnd("==== exit code 0");
  }
  const std::string file = ReadAll(m_path);
  const std::string bound = "the log file has reached its bound of 1000 bytes for this run";
  // The extra 200 bytes leave room for the notice and the closing line, which are written although
  // the bound is reached.
  EXPECT_LE(file.size(), 1000u + 200u) << file;
  ASSERT_NE(file.find(bound), std::string::npos) << file;
  // The first and the last place found are the same, so the notice stands there once and not for
  // each line that is dropped.
  EXPECT_EQ(file.find(bound), file.rfind(bound));
  EXPECT_TRUE(
      file.ends_with("bytes for this run (--log-limit); the run goes on, and only its "
                     "closing line is written to the file\n==== exit code 0\n"))
      << file;
  const std::string console = Console();
  EXPECT_NE(console.find("line 199\n==== exit code 0\n"), std::string::npos);
}

TEST_F(RunLogTest, RepeatedEventsAreCountedAndAPromptIsNeverHeldBack) {
  RunLog log(m_path.string(), nullptr);
  RunEvents events(log);
  events.AddOutput(m_console);
  // The duration and the clock differ from copy to copy, and still the three events count as one
  // repeated block: two copies are written and 48 are counted.
  for (int i = 0; i < 50; ++i) {
    events.StatementStarted("/s/job.ftp", 3, "LET z=\"1\"");
    events.StatementEnded("/s/job.ftp", 3, "LET z=\"1\"", "ok", "", i);
    events.Log(std::string(i % 2 == 0 ? "12:00:01" : "12:00:02") + "  note");
  }
  // The first event of a copy is held back when the prompt comes: it is written before it.
  events.StatementStarted("/s/job.ftp", 3, "LET z=\"1\"");
  events.Prompt("answer", "Go on?");
  events.Ended(0);
  std::vector<nlohmann::json> written;
  std::istringstream lines(Console());
  for (std::string line; std::getline(lines, line);) written.push_back(nlohmann::json::parse(line));
  // Six events of the first two copies, two counts (10 so far, then 48), and then the statement's
  // start that was held back, the prompt and the end.
  ASSERT_EQ(written.size(), 3u * 2 + 2 + 3);
  EXPECT_EQ(written[6]["text"], "the last 3 events repeated 10 times so far");
  EXPECT_EQ(written[7]["event"], "log");
  EXPECT_EQ(written[7]["text"], "the last 3 events repeated 48 times");
  EXPECT_EQ(written[8]["event"], "statement-start");
  EXPECT_EQ(written[9]["event"], "prompt");
  EXPECT_EQ(written[10]["event"], "end");
  EXPECT_EQ(written[4]["durationMs"], 1);  // the second copy as it was
}
