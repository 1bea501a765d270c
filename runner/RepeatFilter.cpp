#include "runner/RepeatFilter.h"

#include <algorithm>
#include <cctype>

namespace {

std::string WithThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), ",");
  }
  return digits;
}

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string RepeatText(const RepeatNote& note, std::string_view one, std::string_view many) {
  std::string text = "the last ";
  text += note.lines == 1 ? std::string(one) : std::to_string(note.lines) + " " + std::string(many);
  text += " repeated " + WithThousands(note.times) + (note.times == 1 ? " time" : " times");
  if (!note.ended) text += " so far";
  return text;
}

std::string_view WithoutClock(std::string_view line) {
  // "12:34:56"
  if (line.size() < 8 || line[2] != ':' || line[5] != ':') return line;
  for (const std::size_t at : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigit(line[at])) return line;
  }
  return line.substr(8);
}

RepeatFilter::RepeatFilter(WriteLine write, TellCount tell, std::size_t longestBlock)
    : m_write(std::move(write)),
      m_tell(std::move(tell)),
      m_longest(std::max<std::size_t>(longestBlock, 1)),
      m_matching(m_longest + 1, 0) {}

void RepeatFilter::Offer(std::string key, std::string line, Clock::time_point now) {
  if (m_block > 0) {
    const std::string& expected = m_keys[m_keys.size() - m_block + m_held.size()];
    if (key == expected) {
      m_held.push_back(std::move(line));
      if (m_held.size() < m_block) return;
      m_held.clear();
      ++m_times;
      if (m_times >= m_nextPower || now - m_toldAt >= kTellEvery) {
        m_tell(RepeatNote{m_block, m_times, false});
        m_toldAt = now;
        while (m_nextPower <= m_times) m_nextPower *= 10;
      }
      return;
    }
    Break(now);
  }
  Pass(std::move(key), line, now);
}

void RepeatFilter::Break(Clock::time_point now) {
  if (m_block == 0) return;
  const std::size_t block = m_block;
  const std::vector<std::string> held = std::move(m_held);
  const std::vector<std::string> heldKeys(
      m_keys.end() - static_cast<std::ptrdiff_t>(block),
      m_keys.end() - static_cast<std::ptrdiff_t>(block) + static_cast<std::ptrdiff_t>(held.size()));
  m_held.clear();
  m_block = 0;
  if (m_times > 0) m_tell(RepeatNote{block, m_times, true});
  // Two new copies in a row are needed before anything is left out again.
  std::fill(m_matching.begin(), m_matching.end(), 0);
  for (std::size_t i = 0; i < held.size(); ++i) Pass(heldKeys[i], held[i], now);
}

void RepeatFilter::Pass(std::string key, const std::string& line, Clock::time_point now) {
  const std::size_t known = m_keys.size();
  for (std::size_t p = 1; p <= m_longest; ++p) {
    m_matching[p] = p <= known && m_keys[known - p] == key ? m_matching[p] + 1 : 0;
  }
  m_write(line);
  m_keys.push_back(std::move(key));
  if (m_keys.size() > m_longest) m_keys.pop_front();
  for (std::size_t p = 1; p <= m_longest; ++p) {
    if (m_matching[p] < p) continue;
    // The newest 2p lines are two copies of one block.
    m_block = p;
    m_times = 0;
    m_nextPower = 10;
    m_toldAt = now;
    return;
  }
}
