#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A document as the client holds it: lines of UTF-16 code units (LSP counts positions so),
// without their line ends. CR LF, a lone LF and a lone CR each end a line.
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

  const std::vector<std::u16string>& Lines() const { return m_lines; }

 private:
  std::vector<std::u16string> m_lines;
};

// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
