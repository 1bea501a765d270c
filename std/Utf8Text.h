#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts from the system (file names, command-line parameters, D-Bus strings) are UTF-8 bytes, or
// should be: a file name may hold any byte but "/" and NUL. These keep such bytes apart from
// script text, which is Windows-1252 (std/CodePage1252.h).

// The length (1 to 4) of the well-formed UTF-8 sequence that `text` starts with; 0 when it does not
// start with one (a stray continuation byte, a cut sequence, an overlong form, a surrogate, a code
// point past U+10FFFF) or is empty.
std::size_t Utf8SequenceLength(std::string_view text);

bool IsValidUtf8(std::string_view text);

// The text with each byte that is not part of a well-formed sequence replaced by U+FFFD, for a
// receiver that takes UTF-8 alone (D-Bus).
std::string ReplaceInvalidUtf8(std::string_view bytes);

// The text in UTF-8 for a text whose bytes are mostly UTF-8 but may be mixed with Windows-1252
// (a log line that quotes script text and a parameter side by side): each well-formed UTF-8
// sequence is taken as UTF-8, every other byte as Windows-1252, so a UTF-8 file name keeps its
// characters and a Latin-1 one shows its letters.
std::string Utf8OrCp1252ToUtf8(std::string_view bytes);
