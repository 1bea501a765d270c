#pragma once

#include <optional>
#include <string>
#include <string_view>

// Script files are Windows-1252 bytes. The mapping below is one to one over all 256 byte values:
// the five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control characters of the same value, so every byte survives a load and a save unchanged.

char16_t Cp1252ToUnicode(unsigned char byte);

// The byte for a character, or nothing when the code page cannot hold it.
std::optional<unsigned char> UnicodeToCp1252(char16_t ch);

std::u16string Cp1252Decode(std::string_view bytes);

// The bytes' text in UTF-8.
std::string Cp1252ToUtf8(std::string_view bytes);

// Position of the first character that the code page cannot hold, or nothing when all fit.
std::optional<size_t> Cp1252Encode(std::u16string_view text, std::string& bytes);
// The same into `out`, which has room for text.size() bytes (one byte for each code unit); on a
// failure the bytes before the position are written.
std::optional<size_t> Cp1252EncodeTo(std::u16string_view text, char* out);
