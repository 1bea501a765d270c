#include "script/KeywordLookup.h"

#include <string_view>

namespace keyword_lookup {

const KeywordHash kKeywords;

KeywordHash::KeywordHash() {
  bool foldable = true;
  for (std::size_t i = 0; i < CommandTable.size(); ++i) {
    std::string_view keyword = CommandTable[i];
    Entry& entry = m_entries[i + 1];
    const char last = keyword.back();
    if (last == ' ' || last == '=' || last == '(') {
      entry.terminator = static_cast<uint8_t>(last);
      keyword.remove_suffix(1);
    }
    // FoldCase compares a word exactly only when each of its characters is a letter or one whose
    // counterpart without bit 5 is a control character.
    for (const char c : keyword) {
      foldable = foldable && ((c >= 'A' && c <= 'Z') || (c >= 32 && c < 64));
    }
    const Key word = KeyOf(keyword);
    entry.word =
        KeepPrefix({FoldCase(word.low), FoldCase(word.high)}, std::min(keyword.size(), kLongest));
    entry.length = static_cast<uint8_t>(keyword.size());
  }
  if (!foldable) return;
  uint64_t state = 0x2545F4914F6CDD1Du;
  for (int attempt = 0; attempt < 4096; ++attempt) {
    state ^= state << 13;  // xorshift: a fixed sequence of odd multipliers
    state ^= state >> 7;
    state ^= state << 17;
    m_multiplier = state | 1;
    if (Separates()) {
      m_perfect = true;
      return;
    }
  }
  m_slots.fill(0);
}

bool KeywordHash::Separates() {
  m_slots.fill(0);
  for (std::size_t e = 1; e < m_entries.size(); ++e) {
    uint8_t& slot = m_slots[Slot(Lane(m_entries[e].word.low, 0), m_entries[e].length)];
    if (slot != 0) return false;
    slot = static_cast<uint8_t>(e);
  }
  return true;
}

}  // namespace keyword_lookup
