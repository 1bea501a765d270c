#include "editor/LineStyles.h"

#include <algorithm>

namespace {

// One byte per character while a change is worked out: colour in bits 0-1, bold in bit 2.
constexpr uint8_t kLineEnd = 0x80;

uint8_t Code(CharStyle s) {
  return static_cast<uint8_t>(static_cast<uint8_t>(s.colour) | (s.bold ? 4 : 0));
}
CharStyle Style(uint8_t code) { return {static_cast<StyleColour>(code & 3), (code & 4) != 0}; }

}  // namespace

CharStyle LineStyles::StyleAt(int line, int column) const {
  for (const StyleRun& run : Runs(line)) {
    if (column < run.length) return run.style;
    column -= run.length;
  }
  return {};
}

void LineStyles::Reset(const std::vector<int>& lineLengths) {
  m_lines.assign(lineLengths.size(), Line{});
  for (size_t i = 0; i < lineLengths.size(); ++i) m_lines[i].length = lineLengths[i];
}

void LineStyles::Expand(const Line& line, std::vector<uint8_t>& out) {
  size_t start = out.size();
  for (const StyleRun& run : line.runs)
    out.insert(out.end(), static_cast<size_t>(run.length), Code(run.style));
  out.resize(start + static_cast<size_t>(line.length), 0);
}

std::vector<StyleRun> LineStyles::Compress(const uint8_t* codes, int length) {
  int end = length;
  while (end > 0 && codes[end - 1] == 0) --end;  // trailing default characters need no run
  std::vector<StyleRun> runs;
  for (int i = 0; i < end;) {
    int j = i + 1;
    while (j < end && codes[j] == codes[i]) ++j;
    runs.push_back({j - i, Style(codes[i])});
    i = j;
  }
  return runs;
}

void LineStyles::Replace(int firstLine, int oldLineCount, int offset, int removed, int added,
                         const std::vector<int>& newLengths) {
  firstLine = std::clamp(firstLine, 0, LineCount());
  oldLineCount = std::clamp(oldLineCount, 0, LineCount() - firstLine);
  std::vector<uint8_t> old;
  for (int i = firstLine; i < firstLine + oldLineCount; ++i) {
    Expand(m_lines[static_cast<size_t>(i)], old);
    old.push_back(kLineEnd);
  }
  const int oldSize = static_cast<int>(old.size());
  offset = std::clamp(offset, 0, oldSize);
  removed = std::clamp(removed, 0, oldSize - offset);
  uint8_t inserted = (offset > 0 && old[static_cast<size_t>(offset - 1)] != kLineEnd)
                         ? old[static_cast<size_t>(offset - 1)]
                         : 0;
  std::vector<uint8_t> now(old.begin(), old.begin() + offset);
  now.insert(now.end(), static_cast<size_t>(std::max(added, 0)), inserted);
  now.insert(now.end(), old.begin() + offset + removed, old.end());

  std::vector<Line> lines(newLengths.size());
  size_t at = 0;
  for (size_t j = 0; j < newLengths.size(); ++j) {
    int length = newLengths[j];
    lines[j].length = length;
    lines[j].stale = true;
    // The change's bookkeeping and the document's may differ by a line end at the very end of the
    // text; characters that are not there are unformatted.
    int have = static_cast<int>(
        std::min(now.size() - std::min(at, now.size()), static_cast<size_t>(length)));
    if (have > 0) lines[j].runs = Compress(now.data() + at, have);
    at += static_cast<size_t>(length) + 1;
  }
  auto first = m_lines.begin() + firstLine;
  if (oldLineCount == static_cast<int>(lines.size())) {
    std::move(lines.begin(), lines.end(), first);
  } else {
    first = m_lines.erase(first, first + oldLineCount);
    m_lines.insert(first, std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
  }
}

void LineStyles::Apply(int line, const ColourRule& rule) {
  Line& l = m_lines[static_cast<size_t>(line)];
  // One buffer for every line coloured, not one each.
  thread_local std::vector<uint8_t> codes;
  codes.clear();
  Expand(l, codes);
  for (const ColourSpan& span : rule.spans) {
    int start = std::clamp(span.start, 0, l.length);
    int end = std::clamp(span.start + span.length, start, l.length);
    for (int c = start; c < end; ++c) {
      CharStyle s = Style(codes[static_cast<size_t>(c)]);
      s.colour = span.colour == SpanColour::Red    ? StyleColour::Red
                 : span.colour == SpanColour::Blue ? StyleColour::Blue
                                                   : StyleColour::WindowText;
      if (span.weight != SpanWeight::Unchanged) s.bold = span.weight == SpanWeight::Bold;
      codes[static_cast<size_t>(c)] = Code(s);
    }
  }
  l.runs = Compress(codes.data(), l.length);
  l.stale = true;
}
