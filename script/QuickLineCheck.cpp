#include "script/QuickLineCheck.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "script/CheckScriptSyntax.h"
#include "script/CommandTable.h"
#include "script/KeywordLookup.h"
#include "std/TrimControl.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VX_HAVE_AVX2_BATCHES 1
#endif

// Trimmed by loops whose branches the processor predicts, not by vector masks: the keyword's
// address then does not wait for the trim, and the next lines' work overlaps this one's.
bool LineSurelyGood(std::string_view line, std::size_t readable) {
  const std::string_view t = TrimControl(line);
  if (t.empty() || t[0] == ';' || t[0] == ':') return true;
  const auto skipped = static_cast<std::size_t>(t.data() - line.data());
  const int k = keyword_lookup::FindKeyword(t, readable >= skipped + 32);
  return k >= 0 && k != kDialEntryCommand;
}

namespace {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kBatch = kSurelyGoodBatch;
static_assert(kBatch % kBlock == 0);
// Read past a batch: a block's byte after its last, and a keyword's 32 bytes from a line's start.
constexpr std::size_t kPastBatch = 33;

// The rest of the line that begins at `text`, up to and with its LF; all of the text when no LF
// ends it.
std::size_t ToLineEnd(std::string_view text) {
  const std::size_t lf = text.find('\n');
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// A line kept in place, without allocating (threads that never allocate leave the allocator's
// locks and arenas alone): up to 64 bytes of it, an empty one for a longer line.
class KeptLine {
 public:
  bool Is(std::string_view line) const {
    return m_size != 0 && line.size() == m_size && std::memcmp(line.data(), m_bytes, m_size) == 0;
  }
  void Keep(std::string_view line) {
    m_size = line.size() <= sizeof m_bytes ? line.size() : 0;
    std::memcpy(m_bytes, line.data(), m_size);
  }

 private:
  char m_bytes[64];
  std::size_t m_size = 0;
};

// How many statements of a batch that the glance does not vouch for are looked at closely, in
// case they are dial entries of a given name; with more, the batch is left unsure.
constexpr std::size_t kMostLookedAt = 8;

// Whether the statements whose first bytes are at `firsts` (each ended by an LF in the batch, no
// lone CR among them) are all dial entries that CheckScriptLine finds good with `names`.
// `lastGood`: the last such line found good with these names, which a script tends to repeat;
// the same bytes are good again without a look.
bool DialEntriesGood(const char* batch, std::size_t readable, const uint32_t* firsts,
                     std::size_t count, const std::vector<std::string>& names, KeptLine& lastGood) {
  if (names.empty() || count > kMostLookedAt) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const char* const first = batch + firsts[i];
    const std::size_t room = readable - firsts[i];
    std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(std::memchr(first, '\n', room)) - first);
    if (length > 0 && first[length - 1] == '\r') --length;  // the CR of a CR LF
    const std::string_view line(first, length);
    if (lastGood.Is(line)) continue;
    if (MatchCommand(TrimControl(line), room) != kDialEntryCommand ||
        CheckScriptLine(line, names, room).faulty) {
      return false;
    }
    lastGood.Keep(line);
  }
  return true;
}
}  // namespace

// Each instruction set's batches: BitsOf tells for 64 bytes at once where the LFs are, which
// bytes are blanks (32 or below, LF not included: what TrimControl trims within a line), where
// ";" and ":" are (which make a line that begins with them a comment or a label, good whatever
// follows), and whether a CR stands alone (no LF after it, so that it ends a line of its own) or
// a NUL byte ends the text;
// LineGoodAt tells whether the statement whose first byte is at `first` is surely good.

namespace plain_batches {

struct BlockBits {
  uint64_t lf = 0, blank = 0, marks = 0;
};

// Not 0 once a block held a lone CR or a NUL byte.
using Stops = uint64_t;

inline BlockBits BitsOf(const char* p, Stops& stops) {
  using keyword_lookup::ByteMask;
  using keyword_lookup::Bytes16;
  BlockBits bits;
  uint64_t cr = 0;
  uint64_t nul = 0;
  for (std::size_t i = 0; i < kBlock / 16; ++i) {
    const Bytes16 v = keyword_lookup::Load16(p + 16 * i);
    const unsigned shift = 16 * static_cast<unsigned>(i);
    const uint64_t lf = ByteMask(reinterpret_cast<Bytes16>(v == '\n'));
    bits.lf |= lf << shift;
    cr |= uint64_t{ByteMask(reinterpret_cast<Bytes16>(v == '\r'))} << shift;
    nul |= ByteMask(reinterpret_cast<Bytes16>(v == 0));
    bits.blank |= (ByteMask(reinterpret_cast<Bytes16>(v <= 32)) & ~lf) << shift;
    bits.marks |= uint64_t{ByteMask(reinterpret_cast<Bytes16>((v == ';') | (v == ':')))} << shift;
  }
  const uint64_t lfNext = bits.lf >> 1 | uint64_t{p[kBlock] == '\n'} << 63;
  stops |= (cr & ~lfNext) | nul;
  return bits;
}

inline bool AnyStop(Stops stops) { return stops != 0; }

struct NoKeywords {};
inline NoKeywords Keywords() { return {}; }

inline uint32_t LineGoodAt(const char* first, NoKeywords) {
  const int k = keyword_lookup::FindKeywordAtLineStart(first);
  return static_cast<uint32_t>((k >= 0) & (k != kDialEntryCommand));
}

// Appends the positions of the bits set in `bits`, plus `base`, to `out`; gives how many. Three
// are written whether or not there are so many (64 bytes seldom hold more statements), so that
// the loop ends where the processor expects it to.
inline std::size_t AppendPositions(uint64_t bits, uint32_t base, uint32_t* out) {
  const auto count = static_cast<std::size_t>(std::popcount(bits));
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = base + static_cast<uint32_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  for (std::size_t i = 3; bits != 0; ++i) [[unlikely]] {
      out[i] = base + static_cast<uint32_t>(std::countr_zero(bits));
      bits &= bits - 1;
    }
  return count;
}

// a + b + carry into `sum`; gives the carry out.
inline unsigned char AddWithCarry(unsigned char carry, uint64_t a, uint64_t b, uint64_t& sum) {
  uint64_t partial = 0;
  const bool over = __builtin_add_overflow(a, b, &partial);
  const bool overAgain = __builtin_add_overflow(partial, uint64_t{carry}, &sum);
  return static_cast<unsigned char>(over || overAgain);
}

#define VX_BATCH_TARGET
#include "script/LineBatches.inc"
#undef VX_BATCH_TARGET

}  // namespace plain_batches

#if defined(VX_HAVE_AVX2_BATCHES)

// The same for processors with AVX2, BMI and POPCNT (most x86-64 processors since 2013): 32 bytes
// a step, and one instruction to count and find bits.
namespace avx2_batches {

#define VX_BATCH_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

struct BlockBits {
  uint64_t lf = 0, blank = 0, marks = 0;
};

VX_BATCH_TARGET inline uint64_t Mask64(__m256i low, __m256i high) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// Set in the bytes of the blocks so far that are lone CRs (no LF after them, so that each ends a
// line of its own) or NUL bytes: gathered in a vector and tested once a batch.
using Stops = __m256i;

VX_BATCH_TARGET inline BlockBits BitsOf(const char* p, Stops& stops) {
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i blanks = _mm256_set1_epi8(32);
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  BlockBits bits;
  bits.lf = Mask64(_mm256_cmpeq_epi8(a, lfs), _mm256_cmpeq_epi8(b, lfs));
  const uint64_t low = Mask64(_mm256_cmpeq_epi8(_mm256_min_epu8(a, blanks), a),
                              _mm256_cmpeq_epi8(_mm256_min_epu8(b, blanks), b));
  bits.blank = low & ~bits.lf;
  const __m256i aNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i bNext = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
  const __m256i lone = _mm256_or_si256(
      _mm256_andnot_si256(_mm256_cmpeq_epi8(aNext, lfs), _mm256_cmpeq_epi8(a, crs)),
      _mm256_andnot_si256(_mm256_cmpeq_epi8(bNext, lfs), _mm256_cmpeq_epi8(b, crs)));
  const __m256i nul = _mm256_cmpeq_epi8(_mm256_min_epu8(a, b), _mm256_setzero_si256());
  stops = _mm256_or_si256(stops, _mm256_or_si256(lone, nul));
  // ";" and ":" differ in bit 0 alone.
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i semi = _mm256_set1_epi8(';');
  bits.marks = Mask64(_mm256_cmpeq_epi8(_mm256_or_si256(a, one), semi),
                      _mm256_cmpeq_epi8(_mm256_or_si256(b, one), semi));
  return bits;
}

VX_BATCH_TARGET inline bool AnyStop(Stops stops) { return _mm256_testz_si256(stops, stops) == 0; }

// The keywords as the batches compare them, each at the hash's slot for its word, so that a
// line's candidate is one load away from its hash. `pattern` is the word, case folded, and its
// terminator, zero past them; `compared` has a bit for each byte of the pattern that a line must
// hold; `wordEnd` is the word's length plus one, where the line's word must end too (0 in a slot
// that holds no keyword, which no line's word matches); `needAbove` marks the byte after a blank
// terminator, which must be above 32, since the line may otherwise end there, which leaves the
// keyword without its terminator. One cache line an entry.
struct alignas(64) BatchEntry {
  uint8_t pattern[32];
  uint32_t compared;
  uint32_t needAbove;
  uint32_t wordEnd;
};

// Left zero, as static storage is, but in the slots of keywords: only the cache lines of those
// are ever touched.
struct BatchKeywords {
  BatchEntry slots[keyword_lookup::KeywordHash::kSlotCount];
  BatchKeywords() {
    const keyword_lookup::KeywordHash& hash = keyword_lookup::kKeywords;
    if (!hash.Perfect()) return;  // every slot empty: the lines are left to the scan
    for (std::size_t e = 1; e <= kCommandCount; ++e) {
      // The dial entry passes for none, as its name wants the full check.
      if (e == kDialEntryCommand + 1) continue;
      const keyword_lookup::KeywordHash::Entry& from = hash.EntryAt(e);
      const std::size_t compared = from.length + (from.terminator != 0 ? 1 : 0);
      if (compared + 1 > sizeof BatchEntry::pattern) continue;
      BatchEntry& to = slots[hash.Slot(keyword_lookup::Lane(from.word.low, 0), from.length)];
      std::memcpy(to.pattern, &from.word, sizeof to.pattern);
      if (from.terminator != 0) to.pattern[from.length] = from.terminator;
      to.compared = static_cast<uint32_t>((uint64_t{1} << compared) - 1);
      to.needAbove = from.terminator == ' ' ? uint32_t{1} << (from.length + 1) : 0;
      to.wordEnd = static_cast<uint32_t>(from.length) + 1;
    }
  }
};

inline const BatchKeywords& Keywords() {
  static const BatchKeywords keywords;
  return keywords;
}

// Whether the statement whose first byte is at `first` (32 bytes readable there) is surely good,
// as LineSurelyGood finds it. The line's word is the entry's when its bytes are the pattern's
// where the entry compares them and it is as long: no byte of a keyword's word, case folded, is a
// byte that ends a word, which is left as it is.
VX_BATCH_TARGET inline uint32_t LineGoodAt(const char* first, const BatchKeywords& keywords) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
  // Where a word ends: a byte of 32 or below, "=" or "(".
  const __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(32)), v);
  const __m256i ends =
      _mm256_or_si256(low, _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('('))));
  const auto endBits = static_cast<uint32_t>(_mm256_movemask_epi8(ends));
  const uint32_t word = _tzcnt_u32(endBits | uint32_t{1} << keyword_lookup::kLongest);
  // Case folded where no word ends, so that a control byte never passes for a terminator.
  const __m256i folded = _mm256_or_si256(v, _mm256_andnot_si256(ends, _mm256_set1_epi8(0x20)));
  // The word's first 8 bytes, case folded, for the hash: the folded bytes in the word are the
  // line's bytes with bit 5 set, as the hash wants them.
  const auto first8 =
      _bzhi_u64(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(folded))), word * 8);
  const BatchEntry& entry = keywords.slots[keyword_lookup::kKeywords.Slot(first8, word)];
  const auto same = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
      folded, _mm256_load_si256(reinterpret_cast<const __m256i*>(entry.pattern)))));
  const auto lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(low));
  const uint32_t differ =
      (~same & entry.compared) | (lowBits & entry.needAbove) | ((word + 1) ^ entry.wordEnd);
  return static_cast<uint32_t>(differ == 0);
}

VX_BATCH_TARGET inline std::size_t AppendPositions(uint64_t bits, uint32_t base, uint32_t* out) {
  const auto count = static_cast<std::size_t>(_mm_popcnt_u64(bits));
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = base + static_cast<uint32_t>(_tzcnt_u64(bits));
    bits = _blsr_u64(bits);
  }
  for (std::size_t i = 3; bits != 0; ++i) [[unlikely]] {
      out[i] = base + static_cast<uint32_t>(_tzcnt_u64(bits));
      bits = _blsr_u64(bits);
    }
  return count;
}

VX_BATCH_TARGET inline unsigned char AddWithCarry(unsigned char carry, uint64_t a, uint64_t b,
                                                  uint64_t& sum) {
  unsigned long long out = 0;
  const unsigned char next = _addcarry_u64(carry, a, b, &out);
  sum = out;
  return next;
}

#include "script/LineBatches.inc"
#undef VX_BATCH_TARGET

}  // namespace avx2_batches

// The same with AVX-512 (BW and VL): a block's 64 bytes in one register, each test giving its 64
// bits at once. Statements are judged as with AVX2.
namespace avx512_batches {

#define VX_BATCH_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx2,bmi,bmi2,popcnt")))

using avx2_batches::AddWithCarry;
using avx2_batches::AppendPositions;
using avx2_batches::Keywords;
using avx2_batches::LineGoodAt;

struct BlockBits {
  uint64_t lf = 0, blank = 0, marks = 0;
};

// Set where the blocks so far hold a lone CR (no LF after it, so that it ends a line of its own)
// or a NUL byte, each at its place in its block.
using Stops = uint64_t;

VX_BATCH_TARGET inline BlockBits BitsOf(const char* p, Stops& stops) {
  const __m512i v = _mm512_loadu_si512(p);
  const __m512i next = _mm512_loadu_si512(p + 1);
  const __m512i lfs = _mm512_set1_epi8('\n');
  BlockBits bits;
  bits.lf = _mm512_cmpeq_epi8_mask(v, lfs);
  bits.blank = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(32)) & ~bits.lf;
  // ";" and ":" differ in bit 0 alone.
  bits.marks =
      _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, _mm512_set1_epi8(1)), _mm512_set1_epi8(';'));
  const __mmask64 crs = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\r'));
  stops |= _mm512_mask_cmpneq_epi8_mask(crs, next, lfs) | _mm512_testn_epi8_mask(v, v);
  return bits;
}

inline bool AnyStop(Stops stops) { return stops != 0; }

#include "script/LineBatches.inc"
#undef VX_BATCH_TARGET

}  // namespace avx512_batches

#endif

SurelyGoodRun CountSurelyGoodLines(std::string_view text, std::size_t readable,
                                   BatchVectors vectors,
                                   const std::vector<std::string>& dialEntryNames) {
#if defined(VX_HAVE_AVX2_BATCHES)
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl");
  if (avx512 && vectors == BatchVectors::kAvx512) {
    return avx512_batches::Count(text, readable, dialEntryNames);
  }
  if (avx2 && vectors != BatchVectors::kPlain) {
    return avx2_batches::Count(text, readable, dialEntryNames);
  }
#else
  (void)vectors;
#endif
  return plain_batches::Count(text, readable, dialEntryNames);
}

SurelyGoodRun CountSurelyGoodLines(std::string_view text, std::size_t readable, bool widest,
                                   const std::vector<std::string>& dialEntryNames) {
  return CountSurelyGoodLines(text, readable, widest ? BatchVectors::kAvx512 : BatchVectors::kPlain,
                              dialEntryNames);
}
