#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A document as the client holds it: lines of UTF-16 code units (LSP counts positions so),
// without their line ends. CR LF, a lone LF and a lone CR each end a line; each line's end is
// kept, so that an edit that brings a lone CR and an LF together (one CR LF, one line end) or
// takes them apart splits the lines as the client does.
class TextDocument {
 public:
  struct Position {
    std::size_t line = 0;
    std::size_t character = 0;  // UTF-16 code units into the line
  };
  // What an edit replaced: lines [first, first + removed) became [first, first + added).
  struct Edit {
    std::size_t first = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
  };

  explicit TextDocument(std::u16string_view text = {}) { SetText(text); }

  // The whole text replaced.
  Edit SetText(std::u16string_view text);
  // The text from `start` to `end` replaced by `text`; positions past a line's end or the last
  // line are taken as its end, and an end before the start as the start.
  Edit Replace(Position start, Position end, std::u16string_view text);

  // How a line ends; the last line has no end.
  enum class End : std::uint8_t { None, Cr, Lf, CrLf };

  const std::vector<std::u16string>& Lines() const { return m_lines; }
  const std::vector<End>& Ends() const { return m_ends; }
  // The whole text, line ends and all.
  std::u16string Text() const;

 private:
  std::vector<std::u16string> m_lines;
  std::vector<End> m_ends;  // one a line
};

// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
