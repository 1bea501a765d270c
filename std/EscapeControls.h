#pragma once

#include <string>
#include <string_view>

// The text with each control character written as "\x" and two hex digits a byte, so that a name
// or reply from outside never acts on the terminal that shows it. Control characters are the C0
// codes (0 to 31) and 127, the C1 codes (U+0080 to U+009F) in UTF-8 (0xC2 0x80 to 0xC2 0x9F),
// and the five bytes that Windows-1252, the scripts' code page, leaves undefined and that read as
// C1 codes there (0x81, 0x8D, 0x8F, 0x90, 0x9D) where they are no part of a UTF-8 character. The
// other bytes 0x80 to 0x9F are characters of Windows-1252 ("€", "›") and stay.
std::string EscapeControls(std::string_view text);

// Whether the text holds a control character, as EscapeControls reads it.
bool HasControls(std::string_view text);

// The text with each of the five undefined bytes of Windows-1252 escaped wherever it stands, for
// a channel that reads every byte as Windows-1252 (and so would read one inside a UTF-8
// character as a C1 code).
std::string EscapeUndefinedCp1252(std::string_view text);
