#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A count of repeats: the last `lines` lines written came `times` times more; `ended` when the
// repeats are over, false for a count told while they go on.
struct RepeatNote {
  std::size_t lines = 0;
  std::uint64_t times = 0;
  bool ended = false;
};

// "the last line repeated 10 times", "the last 2 events repeated 10,000 times so far": `one` and
// `many` name what repeated.
std::string RepeatText(const RepeatNote& note, std::string_view one, std::string_view many);

// The line without the "%H:%M:%S" time it starts with, if it does.
std::string_view WithoutClock(std::string_view line);

// Collapses repeated lines as syslog does, for a loop that would otherwise fill a disk. A block
// of up to `longestBlock` lines that comes twice in a row is written both times; each further
// copy of it is left out and counted. The count is told when the repeats end, at every power of
// ten and at least every kTellEvery while they go on, so a run that is killed still tells.
// Lines are compared by a key given with each (the line without its time, say). A copy of the
// block that breaks off part-way was held back, and is written after the count.
class RepeatFilter {
 public:
  using Clock = std::chrono::steady_clock;
  using WriteLine = std::function<void(const std::string& line)>;
  using TellCount = std::function<void(const RepeatNote& note)>;
  static constexpr std::size_t kLongestBlock = 32;
  static constexpr Clock::duration kTellEvery = std::chrono::seconds(10);

  RepeatFilter(WriteLine write, TellCount tell, std::size_t longestBlock = kLongestBlock);

  // The next line and the key it is compared by.
  void Offer(std::string key, std::string line, Clock::time_point now = Clock::now());
  // Ends the repeats under way, if any: the count is told and the lines held back are written.
  void Break(Clock::time_point now = Clock::now());

 private:
  void Pass(std::string key, const std::string& line, Clock::time_point now);

  WriteLine m_write;
  TellCount m_tell;
  std::size_t m_longest;
  std::deque<std::string> m_keys;       // of the lines last written, the newest last
  std::vector<std::size_t> m_matching;  // [p]: how many of the newest lines equal the one p before
  // While a block repeats: its length, the lines of its copy under way, the copies left out.
  std::size_t m_block = 0;
  std::vector<std::string> m_held;
  std::uint64_t m_times = 0;
  std::uint64_t m_nextPower = 10;
  Clock::time_point m_toldAt;
};
