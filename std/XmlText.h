#pragma once

#include <string>
#include <string_view>

// `text` for XML (and the markup that notification services read): "&", "<" and ">" written as
// entities; with `quotes`, also '"' and "'", as the value of an attribute needs.
std::string EscapeXml(std::string_view text, bool quotes);
