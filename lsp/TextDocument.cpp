#include "lsp/TextDocument.h"

#include <algorithm>
#include <iterator>

namespace {

using End = TextDocument::End;

// The lines of a text and how each ends; the last has no end (it may be empty).
void SplitLines(std::u16string_view text, std::vector<std::u16string>& lines,
                std::vector<End>& ends) {
  lines.assign(1, {});
  ends.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      End end = c == u'\n' ? End::Lf : End::Cr;
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        end = End::CrLf;
        ++i;
      }
      ends.push_back(end);
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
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

}  // namespace

TextDocument::Edit TextDocument::SetText(std::u16string_view text) {
  const std::size_t removed = m_lines.size();
  SplitLines(text, m_lines, m_ends);
  return {0, removed, m_lines.size()};
}

std::u16string TextDocument::Text() const {
  std::u16string text;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    text += m_lines[i];
    text += EndText(m_ends[i]);
  }
  return text;
}

TextDocument::Edit TextDocument::Replace(Position start, Position end, std::u16string_view text) {
  auto clamp = [this](Position p) {
    if (p.line >= m_lines.size()) return Position{m_lines.size() - 1, m_lines.back().size()};
    p.character = std::min(p.character, m_lines[p.line].size());
    return p;
  };
  start = clamp(start);
  end = clamp(end);
  if (end.line < start.line || (end.line == start.line && end.character < start.character)) {
    end = start;
  }
  // The lines the edit touches, as text with their ends, the edit made in it; the line before
  // is taken in too when it ends with a lone CR, which an LF at the start would join.
  std::size_t first = start.line;
  std::u16string region;
  if (first > 0 && m_ends[first - 1] == End::Cr) {
    --first;
    region = m_lines[first] + u'\r';
  }
  region.append(m_lines[start.line], 0, start.character);
  region += text;
  region.append(m_lines[end.line], end.character);
  region += EndText(m_ends[end.line]);
  std::vector<std::u16string> pieces;
  std::vector<End> pieceEnds;
  SplitLines(region, pieces, pieceEnds);
  // A region that ends with a line end leaves an empty piece: the line after it, not edited.
  if (m_ends[end.line] != End::None) {
    pieces.pop_back();
    pieceEnds.pop_back();
  }
  const std::size_t removed = end.line - first + 1;
  // The lines that stay lines take their new text in place; only a difference in count moves
  // the rest.
  const std::size_t kept = std::min(removed, pieces.size());
  for (std::size_t i = 0; i < kept; ++i) {
    m_lines[first + i] = std::move(pieces[i]);
    m_ends[first + i] = pieceEnds[i];
  }
  const auto at = static_cast<std::ptrdiff_t>(first + kept);
  if (removed > kept) {
    const auto gone = static_cast<std::ptrdiff_t>(removed - kept);
    m_lines.erase(m_lines.begin() + at, m_lines.begin() + at + gone);
    m_ends.erase(m_ends.begin() + at, m_ends.begin() + at + gone);
  } else {
    const auto from = static_cast<std::ptrdiff_t>(kept);
    m_lines.insert(m_lines.begin() + at, std::make_move_iterator(pieces.begin() + from),
                   std::make_move_iterator(pieces.end()));
    m_ends.insert(m_ends.begin() + at, pieceEnds.begin() + from, pieceEnds.end());
  }
  return {first, removed, pieces.size()};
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
