#include "std/NoticeText.h"

#include "std/Utf8Text.h"
#include "std/XmlText.h"

std::string EscapeNoticeMarkup(std::string_view text) { return EscapeXml(text, false); }

std::string NoticeSummary(std::string_view text) { return ReplaceInvalidUtf8(text); }

std::string NoticeBody(std::string_view text, bool readsMarkup) {
  return ReplaceInvalidUtf8(readsMarkup ? EscapeNoticeMarkup(text) : std::string(text));
}
