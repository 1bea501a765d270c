#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A document as the client holds it, its lines counted in UTF-16 code units (LSP counts
// positions so). CR LF, a lone LF and a lone CR each end a line; each line's end is kept, so that
// an edit that brings a lone CR and an LF together (one CR LF, one line end) or takes them apart
// splits the lines as the client does. The text is held once, as the UTF-8 the client sent, in
// blocks of lines with where each line begins, so that an edit rewrites the block it falls in and
// not the whole text; a line is made UTF-16 only when it is asked for.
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

  // The whole text replaced: UTF-16, or UTF-8 (valid, as a JSON string is), taken over.
  Edit SetText(std::u16string_view text);
  Edit SetText(std::string utf8);
  // The text from `start` to `end` replaced by `text`; positions past a line's end or the last
  // line are taken as its end, and an end before the start as the start.
  Edit Replace(Position start, Position end, std::u16string_view text);

  // How a line ends; the last line has no end.
  enum class End : std::uint8_t { None, Cr, Lf, CrLf };

  std::size_t LineCount() const { return m_ends.size(); }
  // A line without its end, in UTF-16 and as the UTF-8 it is held in.
  std::u16string Line(std::size_t i) const;
  std::string_view Utf8Line(std::size_t i) const;

  // The lines, each made UTF-16 as it is read.
  class LineList {
   public:
    class Iterator {
     public:
      using iterator_category = std::input_iterator_tag;
      using value_type = std::u16string;
      using difference_type = std::ptrdiff_t;
      using pointer = void;
      using reference = std::u16string;
      Iterator(const TextDocument* document, std::size_t at) : m_document(document), m_at(at) {}
      std::u16string operator*() const { return m_document->Line(m_at); }
      Iterator& operator++() {
        ++m_at;
        return *this;
      }
      bool operator==(const Iterator& other) const { return m_at == other.m_at; }

     private:
      const TextDocument* m_document;
      std::size_t m_at;
    };
    explicit LineList(const TextDocument* document) : m_document(document) {}
    std::size_t size() const { return m_document->LineCount(); }
    std::u16string operator[](std::size_t i) const { return m_document->Line(i); }
    std::u16string back() const { return m_document->Line(size() - 1); }
    Iterator begin() const { return {m_document, 0}; }
    Iterator end() const { return {m_document, size()}; }
    // Every line, copied out.
    std::vector<std::u16string> All() const { return {begin(), end()}; }

   private:
    const TextDocument* m_document;
  };
  LineList Lines() const { return LineList(this); }
  const std::vector<End>& Ends() const { return m_ends; }
  // The whole text, line ends and all.
  std::u16string Text() const;
  // Its size in UTF-8 bytes.
  std::size_t Size() const { return m_size; }

 private:
  struct Block {
    std::string text;                   // UTF-8, line ends and all
    std::vector<std::uint32_t> starts;  // where each of its lines begins in `text`
  };
  // An edit within one line that adds no line end, made in its block; nothing when a position
  // falls within a character of two UTF-16 units (Replace splits it).
  std::optional<Edit> ReplaceInLine(Position start, Position end, std::u16string_view text);
  // The block that holds a line, and the line's place in it.
  std::pair<std::size_t, std::size_t> Locate(std::size_t line) const;
  // The lines of `text`, which ends the document when `last`, as blocks; their ends added to
  // `ends`.
  static std::vector<Block> Blocks(std::string_view text, bool last, std::vector<End>& ends);
  void Count(std::size_t from);  // m_firstLines from the block `from` on, after a change

  std::vector<Block> m_blocks;
  std::vector<std::size_t> m_firstLines;  // of each block
  std::vector<End> m_ends;                // one a line
  std::size_t m_size = 0;
};

// UTF-8 to UTF-16 and back; bytes that are no UTF-8 become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
