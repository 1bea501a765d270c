#include "script/CommandTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/KeywordLookup.h"
#include "std/TrimControl.h"

namespace {

// Each keyword as three zero-padded 8-byte words with a mask of its length, grouped by first
// character in table order: a line is compared with the few keywords that can match it, a word
// at a time.
struct Packed {
  uint64_t word[3];
  uint64_t mask[3];
  int index;
};

void Pack(std::string_view text, uint64_t (&word)[3]) {
  char buffer[24] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  std::memcpy(word, buffer, sizeof buffer);
}

// The ASCII letters "a" to "z" among the eight bytes upper-cased, every other byte as it is, all
// at once.
uint64_t UpperAscii(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  const uint64_t low = word & (0x7F * kOnes);
  const uint64_t fromA = low + (0x80 - 'a') * kOnes;      // high bit where the byte is >= "a"
  const uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;  // high bit where the byte is > "z"
  const uint64_t lower = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word - (lower >> 2);
}

// The keywords by their first two characters, hashed into a small table; each bucket keeps
// table order, so the first keyword that matches a line is still the one the order decides.
// Every keyword has at least two characters (a test holds the table to that).
struct PrefixIndex {
  static constexpr std::size_t kBuckets = 1024;
  std::array<std::vector<Packed>, kBuckets> buckets;

  static std::size_t Bucket(uint64_t firstWord) {
    const auto c0 = static_cast<std::size_t>(firstWord & 0xFF);
    const auto c1 = static_cast<std::size_t>((firstWord >> 8) & 0xFF);
    return ((c0 << 5) ^ c1) & (kBuckets - 1);
  }

  PrefixIndex() {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
      Packed p{};
      Pack(CommandTable[i], p.word);
      Pack(std::string(CommandTable[i].size(), '\xFF'), p.mask);
      p.index = static_cast<int>(i);
      buckets[Bucket(p.word[0])].push_back(p);
    }
  }
};

const PrefixIndex& Index() {
  static const PrefixIndex index;
  return index;
}

}  // namespace

int MatchCommandByScan(std::string_view trimmed) {
  if (trimmed.size() < 2) return -1;
  uint64_t key[3];
  Pack(trimmed, key);
  for (uint64_t& word : key) word = UpperAscii(word);
  for (const Packed& p : Index().buckets[PrefixIndex::Bucket(key[0])]) {
    // A line shorter than the keyword has zero padding where the keyword has characters.
    if ((key[0] & p.mask[0]) == p.word[0] && (key[1] & p.mask[1]) == p.word[1] &&
        (key[2] & p.mask[2]) == p.word[2]) {
      return p.index;
    }
  }
  return -1;
}

bool KeywordLookupIsPerfect() { return keyword_lookup::kKeywords.Perfect(); }

int MatchCommand(std::string_view trimmed, std::size_t readable) {
  const int k = keyword_lookup::FindKeyword(trimmed, readable >= 32);
  if (k >= 0) return k;
  return MatchCommandByScan(trimmed);
}
