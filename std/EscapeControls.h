#pragma once

#include <string>
#include <string_view>

// The text with each control character (codes 0 to 31 and 127) written as "\x" and two hex
// digits, so that a name or reply from outside never acts on the terminal that shows it.
std::string EscapeControls(std::string_view text);

// Whether the text holds a control character.
bool HasControls(std::string_view text);
