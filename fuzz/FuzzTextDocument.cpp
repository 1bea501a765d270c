// The language server's document as edits change it, held to the whole text split afresh: CR, LF
// and CR LF mixed, edits that join a lone CR and an LF or take them apart, ranges past the ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lsp/TextDocument.h"

namespace {

// Where each of the client's lines begins in the text, and how long it is.
struct Layout {
  std::vector<std::size_t> starts;
  std::vector<std::size_t> lengths;
};

Layout LayoutOf(const std::u16string& text) {
  Layout layout{{0}, {}};
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
    layout.lengths.push_back(i - layout.starts.back());
    if (i == text.size()) break;
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    layout.starts.push_back(i + 1);
  }
  return layout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::u16string kPieces[] = {u"", u"a", u"\r", u"\n", u"\r\n", u"xy\r", u"\nz"};
  std::u16string text;
  std::size_t at = 0;
  // The first bytes up to a 0xFF are the text, each one of the pieces.
  for (; at < size && data[at] != 0xFF; ++at) text += kPieces[data[at] % 7];
  ++at;
  TextDocument document(text);
  // Then each edit is four bytes: its start line and column, how far it runs, what it inserts.
  for (; at + 4 <= size; at += 4) {
    const Layout layout = LayoutOf(text);
    const std::size_t line = data[at] % layout.starts.size();
    const std::size_t column = data[at + 1] % (layout.lengths[line] + 2);  // one past the end too
    TextDocument::Position start{line, column};
    TextDocument::Position end = start;
    const std::size_t across = data[at + 2] % 4;
    end.line = std::min(line + across, layout.starts.size() - 1);
    end.character = across == 0 ? column + data[at + 2] / 4 % 4 : data[at + 2] / 4;
    const std::u16string inserted = kPieces[data[at + 3] % 7] + kPieces[data[at + 3] / 7 % 7];
    // The same edit on the text, positions taken as the document takes them: past a line's
    // end at its end, an end before the start at the start.
    auto offset = [&](TextDocument::Position p) {
      return layout.starts[p.line] + std::min(p.character, layout.lengths[p.line]);
    };
    const std::size_t from = offset(start);
    const std::size_t to = std::max(from, offset(end));
    text.replace(from, to - from, inserted);
    document.Replace(start, end, inserted);
    if (document.Text() != text) __builtin_trap();
    if (document.Lines().All() != TextDocument(text).Lines().All()) __builtin_trap();
    if (document.Ends().size() != document.Lines().size()) __builtin_trap();
  }
  return 0;
}
