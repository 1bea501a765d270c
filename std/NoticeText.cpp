#include "std/NoticeText.h"

#include "std/Utf8Text.h"

std::string EscapeNoticeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string NoticeSummary(std::string_view text) { return ReplaceInvalidUtf8(text); }

std::string NoticeBody(std::string_view text, bool readsMarkup) {
  return ReplaceInvalidUtf8(readsMarkup ? EscapeNoticeMarkup(text) : std::string(text));
}
