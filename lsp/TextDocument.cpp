#include "lsp/TextDocument.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

using End = TextDocument::End;

// Lines a block holds at most.
constexpr std::size_t kBlockLines = 64;

std::size_t EndLength(End end) { return end == End::None ? 0 : end == End::CrLf ? 2 : 1; }

// Where the lines of `text` begin and how each ends; the last has no end (it may be empty).
void SplitLines(std::string_view text, std::vector<std::size_t>& starts, std::vector<End>& ends) {
  starts.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    End end = c == '\n' ? End::Lf : End::Cr;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      end = End::CrLf;
      ++i;
    }
    ends.push_back(end);
    starts.push_back(i + 1);
  }
  ends.push_back(End::None);
}

std::u16string_view EndText(End end) {
  switch (end) {
    case End::Cr:
      return u"\r";
    case End::Lf:
      return u"\n";
    case End::CrLf:
      return u"\r\n";
    case End::None:
      break;
  }
  return {};
}

// `count` items of `items` from `at` on replaced by `by`, in place where the counts agree.
template <typename T>
void Splice(std::vector<T>& items, std::size_t at, std::size_t count, std::vector<T>& by) {
  const std::size_t common = std::min(count, by.size());
  const auto place = items.begin() + static_cast<std::ptrdiff_t>(at);
  std::move(by.begin(), by.begin() + static_cast<std::ptrdiff_t>(common), place);
  const auto rest = place + static_cast<std::ptrdiff_t>(common);
  if (count > common) {
    items.erase(rest, rest + static_cast<std::ptrdiff_t>(count - common));
  } else {
    items.insert(rest, std::make_move_iterator(by.begin() + static_cast<std::ptrdiff_t>(common)),
                 std::make_move_iterator(by.end()));
  }
}

// Where the character `units` UTF-16 units into a line of valid UTF-8 begins; nothing when that
// falls between the two units of one character.
std::optional<std::size_t> ByteOffset(std::string_view line, std::size_t units) {
  std::size_t at = 0;
  for (std::size_t counted = 0; counted < units && at < line.size();) {
    const auto lead = static_cast<unsigned char>(line[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::size_t width = length == 4 ? 2 : 1;
    if (counted + width > units) return std::nullopt;
    counted += width;
    at = std::min(line.size(), at + length);
  }
  return at;
}

}  // namespace

std::vector<TextDocument::Block> TextDocument::Blocks(std::string_view text, bool last,
                                                      std::vector<End>& ends) {
  std::vector<std::size_t> starts;
  std::vector<End> own;
  SplitLines(text, starts, own);
  // Text that the next block goes on from ends with a line end: no line of its own follows.
  if (!last) {
    starts.pop_back();
    own.pop_back();
  }
  std::vector<Block> blocks;
  blocks.reserve((starts.size() + kBlockLines - 1) / kBlockLines);
  for (std::size_t first = 0; first < starts.size(); first += kBlockLines) {
    const std::size_t end = std::min(first + kBlockLines, starts.size());
    const std::size_t to = end < starts.size() ? starts[end] : text.size();
    Block& block = blocks.emplace_back();
    block.text = text.substr(starts[first], to - starts[first]);
    block.starts.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) {
      block.starts.push_back(static_cast<std::uint32_t>(starts[i] - starts[first]));
    }
  }
  ends.insert(ends.end(), own.begin(), own.end());
  return blocks;
}

void TextDocument::Count(std::size_t from) {
  m_firstLines.resize(m_blocks.size());
  std::size_t line = from == 0 ? 0 : m_firstLines[from - 1] + m_blocks[from - 1].starts.size();
  for (std::size_t b = from; b < m_blocks.size(); ++b) {
    m_firstLines[b] = line;
    line += m_blocks[b].starts.size();
  }
}

std::pair<std::size_t, std::size_t> TextDocument::Locate(std::size_t line) const {
  const auto after = std::upper_bound(m_firstLines.begin(), m_firstLines.end(), line);
  const auto block = static_cast<std::size_t>(after - m_firstLines.begin()) - 1;
  return {block, line - m_firstLines[block]};
}

TextDocument::Edit TextDocument::SetText(std::u16string_view text) {
  return SetText(Utf8FromUtf16(text));
}

TextDocument::Edit TextDocument::SetText(std::string utf8) {
  const std::size_t removed = m_ends.size();
  m_ends.clear();
  m_blocks = Blocks(utf8, true, m_ends);
  m_ends.shrink_to_fit();
  m_size = utf8.size();
  // Let go now: a parameter may live on to the end of the caller's statement.
  std::string().swap(utf8);
  Count(0);
  return {0, removed, m_ends.size()};
}

std::string_view TextDocument::Utf8Line(std::size_t i) const {
  const auto [b, j] = Locate(i);
  const Block& block = m_blocks[b];
  const std::size_t next = j + 1 < block.starts.size() ? block.starts[j + 1] : block.text.size();
  return std::string_view(block.text)
      .substr(block.starts[j], next - EndLength(m_ends[i]) - block.starts[j]);
}

std::u16string TextDocument::Line(std::size_t i) const { return Utf16FromUtf8(Utf8Line(i)); }

std::u16string TextDocument::Text() const {
  std::string text;
  text.reserve(m_size);
  for (const Block& block : m_blocks) text += block.text;
  return Utf16FromUtf8(text);
}

std::optional<TextDocument::Edit> TextDocument::ReplaceInLine(Position start, Position end,
                                                              std::u16string_view text) {
  const auto [b, j] = Locate(start.line);
  Block& block = m_blocks[b];
  const std::string_view line = Utf8Line(start.line);
  const std::optional<std::size_t> from = ByteOffset(line, start.character);
  const std::optional<std::size_t> to = ByteOffset(line, end.character);
  if (!from || !to) return std::nullopt;
  const std::string bytes = Utf8FromUtf16(text);
  block.text.replace(block.starts[j] + *from, *to - *from, bytes);
  const auto moved = static_cast<std::uint32_t>(bytes.size() - (*to - *from));
  for (std::size_t k = j + 1; k < block.starts.size(); ++k) block.starts[k] += moved;
  m_size += bytes.size() - (*to - *from);
  return Edit{start.line, 1, 1};
}

TextDocument::Edit TextDocument::Replace(Position start, Position end, std::u16string_view text) {
  auto clamp = [this](Position p) {
    if (p.line >= m_ends.size()) return Position{m_ends.size() - 1, Line(m_ends.size() - 1).size()};
    p.character = std::min(p.character, Line(p.line).size());
    return p;
  };
  start = clamp(start);
  end = clamp(end);
  if (end.line < start.line || (end.line == start.line && end.character < start.character)) {
    end = start;
  }
  // Within one line, adding no line end and after no lone CR (which an LF left at the line's
  // start would join): the line's block edited in place.
  const bool afterCr = start.line > 0 && m_ends[start.line - 1] == End::Cr;
  if (start.line == end.line && !afterCr &&
      text.find_first_of(u"\r\n") == std::u16string_view::npos) {
    if (const std::optional<Edit> edit = ReplaceInLine(start, end, text)) return *edit;
  }
  // The lines the edit touches, as text with their ends, the edit made in it; the line before
  // is taken in too when it ends with a lone CR, which an LF at the start would join.
  std::size_t first = start.line;
  std::u16string region;
  if (first > 0 && m_ends[first - 1] == End::Cr) {
    --first;
    region = Line(first) + u'\r';
  }
  region.append(Line(start.line), 0, start.character);
  region += text;
  region.append(Line(end.line), end.character);
  region += EndText(m_ends[end.line]);
  // The blocks that hold those lines are written again: what comes before the lines in the
  // first, the edited lines, what comes after them in the last.
  const auto [firstBlock, firstAt] = Locate(first);
  const auto [lastBlock, lastAt] = Locate(end.line);
  const Block& before = m_blocks[firstBlock];
  const Block& after = m_blocks[lastBlock];
  std::string merged = before.text.substr(0, before.starts[firstAt]);
  merged += Utf8FromUtf16(region);
  const std::size_t afterLines = after.starts.size() - lastAt - 1;
  if (afterLines > 0) merged.append(after.text, after.starts[lastAt + 1]);
  const bool last = lastBlock + 1 == m_blocks.size();
  std::vector<End> ends;
  std::vector<Block> blocks = Blocks(merged, last, ends);
  const std::size_t from = m_firstLines[firstBlock];
  const std::size_t to = m_firstLines[lastBlock] + after.starts.size();
  const std::size_t newLines = ends.size();
  const std::size_t oldBlocks = lastBlock - firstBlock + 1;
  for (std::size_t b = firstBlock; b <= lastBlock; ++b) m_size -= m_blocks[b].text.size();
  for (const Block& block : blocks) m_size += block.text.size();
  // Only a change in the count of lines or of blocks, or of lines among the blocks, moves where
  // the blocks that follow begin.
  const bool moved = newLines != to - from || blocks.size() != 1 || oldBlocks != 1;
  Splice(m_ends, from, to - from, ends);
  Splice(m_blocks, firstBlock, oldBlocks, blocks);
  if (moved) Count(firstBlock);
  const std::size_t removed = end.line - first + 1;
  return {first, removed, newLines - firstAt - afterLines};
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80         ? 1
                         : (b >> 5) == 6  ? 2
                         : (b >> 4) == 14 ? 3
                         : (b >> 3) == 30 ? 4
                                          : 0;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
    bool ok = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = c << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    ok = ok && !(length == 2 && c < 0x80) && !(length == 3 && c < 0x800) &&
         !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) && !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += length;
  }
  return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}
