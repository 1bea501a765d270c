#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "script/StatementLine.h"

// The line ends that only Unicode text has, for the values the generators take from the editor's
// Unicode fields (as UTF-8): U+0085 (next line), U+2028 (line separator), U+2029 (paragraph
// separator), and U+FDD0 and U+FDD1, which Qt's text document, like U+2029, takes as the end of a
// block. Put into the editor, each would start a line of its own.

// Why the UTF-8 text cannot go into a line; nothing when it can.
std::optional<std::string> UnicodeBreakFault(std::string_view utf8);

// The value, refused (RefusedValue naming its field) when it holds one of them or when the
// statement line would refuse it.
const ScriptValue& Checked(const ScriptValue& value);

// A text that stands alone in its line (a comment's text): refused as Checked refuses it.
void CheckLineText(std::string_view field, std::string_view utf8);
