// The runner's standard output as the Runs panel reads it: any bytes, arriving in pieces of any
// size. Invariants: nothing throws, no item's text is longer than a cut line, and the items of a
// stream fed whole are those of the same stream fed in pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "integration/RunOutputReader.h"

namespace {

// The longest text an item can have: a cut line, each byte one character, and the note.
constexpr qsizetype kLongestText = RunOutputReader::kMaxLineBytes + 64;

void Check(const std::vector<RunOutputItem>& items, std::vector<RunOutputItem>& all) {
  for (const RunOutputItem& item : items) {
    if (item.text.size() > kLongestText || item.name.size() > kLongestText) std::abort();
    if (item.total < -1 || item.bytes < 0 || item.rate < 0) std::abort();
    if (item.kind != RunOutputItem::Kind::PartialText) all.push_back(item);
  }
}

bool Same(const RunOutputItem& a, const RunOutputItem& b) {
  return a.kind == b.kind && a.text == b.text && a.outcome == b.outcome && a.name == b.name &&
         a.bytes == b.bytes && a.total == b.total && a.rate == b.rate && a.code == b.code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the size of the pieces; the rest is the stream.
  const qsizetype piece = 1 + data[0] % 97;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

  std::vector<RunOutputItem> whole;
  RunOutputReader once;
  Check(once.Feed(bytes), whole);
  Check(once.Finish(), whole);

  std::vector<RunOutputItem> pieces;
  RunOutputReader reader;
  for (qsizetype at = 0; at < bytes.size(); at += piece)
    Check(reader.Feed(bytes.mid(at, piece)), pieces);
  Check(reader.Finish(), pieces);

  if (whole.size() != pieces.size()) std::abort();
  for (size_t i = 0; i < whole.size(); ++i) {
    if (!Same(whole[i], pieces[i])) std::abort();
  }
  return 0;
}
