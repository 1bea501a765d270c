#pragma once

// The keyword lookup behind MatchCommand: a line's first 32 bytes as two 16-byte vectors, and a
// table of the keywords addressed by a hash of their words. Shared by MatchCommand and by the
// checker's quick look at a line, which both want it inlined.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/CommandTable.h"

namespace keyword_lookup {

// 16 bytes handled at once: GCC and Clang compile the operations to the processor's vector
// instructions (SSE2, NEON), or to plain ones where it has none.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));

// The first 32 bytes of a line, the first byte lowest.
struct Key {
  Bytes16 low, high;
};

// Only the first 24 bytes of a line take part: no keyword's word is longer than 21.
constexpr std::size_t kLongest = 24;

// For each length from 0 to 32, the mask that keeps that many leading bytes of a Key.
struct PrefixMasks {
  std::array<std::array<uint8_t, 32>, 33> keep{};
  constexpr PrefixMasks() {
    for (std::size_t length = 0; length <= 32; ++length) {
      for (std::size_t byte = 0; byte < length; ++byte) keep[length][byte] = 0xFF;
    }
  }
};
inline constexpr PrefixMasks kPrefixMasks;

inline Bytes16 Load16(const void* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Lane(Bytes16 v, int i) {
  uint64_t lanes[2];
  std::memcpy(lanes, &v, sizeof lanes);
  return lanes[i];
}

// The key's first `length` bytes, the others zero.
inline Key KeepPrefix(Key key, std::size_t length) {
  const std::array<uint8_t, 32>& keep = kPrefixMasks.keep[length];
  return {key.low & Load16(keep.data()), key.high & Load16(keep.data() + 16)};
}

inline Key KeyOf(std::string_view text) {
  uint8_t buffer[32] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  return {Load16(buffer), Load16(buffer + 16)};
}

// Bit i set where byte i of `set` (each byte 0 or 0xFF) is 0xFF.
inline uint32_t ByteMask(Bytes16 set) {
#if defined(__SSE2__)
  return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(set)));
#else
  constexpr uint64_t kHighs = 0x8080808080808080;
  auto bits = [](uint64_t highs) {
    return static_cast<uint32_t>(((highs >> 7) * 0x0102040810204080u) >> 56);
  };
  return bits(Lane(set, 0) & kHighs) | bits(Lane(set, 1) & kHighs) << 8;
#endif
}

// Where a keyword's word ends: " ", "=", "(", or a control character, which no keyword holds.
inline uint32_t WordEndMask(Bytes16 v) {
  return ByteMask(reinterpret_cast<Bytes16>((v == ' ') | (v == '=') | (v == '(') | (v < 32)));
}

// Bit 5 set in every byte: "a" to "z" and "A" to "Z" become one, so that a word compares without
// regard to case in one step. Every other byte a keyword's word holds ("#", "-") would meet only
// a control character that way, and a word holds none (WordEndMask ends it there).
inline Bytes16 FoldCase(Bytes16 v) { return v | 0x20; }

// Every keyword by its word (the keyword without its terminator " ", "=" or "(", which no two
// keywords share), in a table addressed by a hash of the word's first 8 bytes and its length
// (which no two words share either), with no two keywords in one slot: a lookup is one slot and
// one comparison, with no loop and no branch to mispredict. The hash's multiplier is the first of
// a fixed sequence that separates all words; when none does (a test holds the table to having
// one), every lookup misses and the scan decides.
class KeywordHash {
 public:
  KeywordHash();

  bool Perfect() const { return m_perfect; }

  // A keyword's word, case folded, the bytes past it zero, and its terminator (0: none).
  struct Entry {
    Key word{};
    uint8_t length = 0xFF;  // entry 0, the empty slot's, matches nothing
    uint8_t terminator = 0;
  };

  // For lookups that compare the word their own way: the only entry that the word whose first 8
  // bytes (case folded, zero past it) and length are given can be, as the keyword's position
  // plus one; 0, whose word is empty, for none.
  std::size_t Candidate(uint64_t first8, std::size_t length) const {
    return m_slots[Slot(first8, length)];
  }
  const Entry& EntryAt(std::size_t e) const { return m_entries[e]; }

  // The slot that Candidate reads, for tables of the lookups' own that are addressed as this
  // one is, from 0 to kSlotCount - 1.
  static constexpr std::size_t kSlotBits = 12;
  static constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
  std::size_t Slot(uint64_t first8, std::size_t length) const {
    return static_cast<std::size_t>(((first8 + length) * m_multiplier) >> (64 - kSlotBits));
  }

  // The keyword whose word, case folded, is `folded` (its first `length` bytes, the rest zero)
  // and whose terminator, if it has one, is `after`; -1 when there is none.
  int Find(Key folded, std::size_t length, uint8_t after) const {
    const std::size_t e = m_slots[Slot(Lane(folded.low, 0), length)];
    const Entry& entry = m_entries[e];
    const Bytes16 differ = (entry.word.low ^ folded.low) | (entry.word.high ^ folded.high);
    const int miss = static_cast<int>(!AllZero(differ)) | static_cast<int>(entry.length != length) |
                     static_cast<int>((entry.terminator != 0) & (entry.terminator != after));
    // A mask, not a select, which compilers may turn into a branch that lines of mixed kinds
    // mispredict.
    return (static_cast<int>(e) - 1) | -miss;
  }

 private:
  static bool AllZero(Bytes16 v) { return (Lane(v, 0) | Lane(v, 1)) == 0; }

  bool Separates();

  static_assert(kCommandCount < 255, "a slot holds a keyword's position plus one in a byte");
  std::array<Entry, kCommandCount + 1> m_entries{};
  std::array<uint8_t, kSlotCount> m_slots{};
  uint64_t m_multiplier = 1;
  bool m_perfect = false;
};

// Built before main; until then (a lookup from another file's static set-up) it finds nothing,
// and MatchCommand falls back on the scan.
extern const KeywordHash kKeywords;

// The keyword that begins `trimmed` (trimmed, at most 24 bytes of it looked at) when the hash
// finds it, else -1: then only the scan can tell. `loadable` says that 32 bytes may be read from
// trimmed.data().
inline int FindKeyword(std::string_view trimmed, bool loadable) {
  // A keyword either ends in its terminator (" ", "=", "(") and holds none before it, or holds
  // none at all. So the line's first word, up to its first terminator, is the only keyword word
  // that can match: with that terminator after it, or bare. The first match in table order is
  // the longest one (no keyword is a prefix of a later one), and no keyword is longer. A bare
  // keyword that is a shorter prefix of the word ("CONNECT" of "CONNECTED"), and a faulty line,
  // are left to the scan.
  const std::size_t length = std::min(trimmed.size(), kLongest);
  const Key key =
      loadable ? Key{Load16(trimmed.data()), Load16(trimmed.data() + 16)} : KeyOf(trimmed);
  const uint32_t end = uint32_t{1} << length;
  const uint32_t ends = WordEndMask(key.low) | WordEndMask(key.high) << 16;
  const auto word = static_cast<std::size_t>(std::countr_zero((ends & (end - 1)) | end));
  // The byte after the word, or 0 past the line; read from the key, so that it costs no branch.
  uint8_t bytes[32];
  std::memcpy(bytes, &key, sizeof bytes);
  const uint8_t after = bytes[word] & static_cast<uint8_t>(-static_cast<int>(word < length));
  return kKeywords.Find(KeepPrefix({FoldCase(key.low), FoldCase(key.high)}, word), word, after);
}

// The keyword that begins a line whose first byte above 32 is at `first`, with 32 bytes readable
// there, as FindKeyword finds it in the trimmed line, though where the line ends is not known: a
// line end is a control byte, which ends the word as the end of the trimmed line does. Where the
// word is followed by a blank and then by a byte of 32 or below, the line may end after the word,
// which then has no terminator; that case is -1, left to the trimmed line.
inline int FindKeywordAtLineStart(const char* first) {
  const Key key{Load16(first), Load16(first + 16)};
  const uint32_t end = uint32_t{1} << kLongest;
  const uint32_t ends = WordEndMask(key.low) | WordEndMask(key.high) << 16;
  const auto word = static_cast<std::size_t>(std::countr_zero((ends & (end - 1)) | end));
  uint8_t bytes[32];
  std::memcpy(bytes, &key, sizeof bytes);
  const uint8_t after = bytes[word];
  const int unsure = static_cast<int>((after == ' ') & (bytes[word + 1] <= 32));
  return kKeywords.Find(KeepPrefix({FoldCase(key.low), FoldCase(key.high)}, word), word, after) |
         -unsure;
}

}  // namespace keyword_lookup
