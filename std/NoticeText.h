#pragma once

#include <string>
#include <string_view>

// The summary and body of a desktop notification as they are sent over D-Bus, which takes UTF-8
// alone: each byte that is not part of a well-formed UTF-8 sequence becomes U+FFFD. A body for a
// service that reads markup in it (the "body-markup" capability) has "&", "<" and ">" written as
// entities first, so that a file name is always shown as the text it is.
std::string NoticeSummary(std::string_view text);
std::string NoticeBody(std::string_view text, bool readsMarkup);

// `text` with "&", "<" and ">" written as entities.
std::string EscapeNoticeMarkup(std::string_view text);
