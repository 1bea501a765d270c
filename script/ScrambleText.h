#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The three mirror alphabets of stored passwords (90, 8 and 2 characters, no character twice, none
// in common, never 0xFF). Their characters and order are part of the script file format shared
// with the runner: changing them makes every stored password unreadable.
struct ScrambleAlphabetSet {
  std::string_view first;
  std::string_view second;
  std::string_view third;
};
extern const ScrambleAlphabetSet ScrambleAlphabets;

// Maps every character of the alphabets to its mirror; any other byte is returned unchanged.
// Scrambling twice gives the text back.
std::string ScrambleText(std::string_view text);

// Stored form of a password value, between the two 0xFF markers of a password line:
//   - a byte of the alphabets is written as its mirror (ScrambleText);
//   - any other byte (control characters, most of the upper half, 0xFF itself, and the escape byte
//     0x7F) is written as 0x7F followed by its value in two upper-case hexadecimal digits, which
//     are not scrambled. So no 0xFF ever stands between the markers, and every byte comes back.
// Decoding leaves a 0x7F that is not followed by two hexadecimal digits as it is.
inline constexpr char kStoredEscape = '\x7F';
std::string EncodeStoredValue(std::string_view plain);
std::string DecodeStoredValue(std::string_view stored);

// Save transform: each "PASSWORD..." or "DIALLOGINPASSWORD..." line with an "=" becomes
// Password="<0xFF><stored value><0xFF>" (or DialLoginPassword=...).
void ScramblePasswordLines(std::vector<std::string>& lines);
// The same for one line: true, with the stored form in `stored`, for a password line; false,
// leaving `stored` alone, for any other.
bool ScramblePasswordLine(std::string_view line, std::string& stored);

// Load transform: on each line the save transform writes (a "PASSWORD..." or
// "DIALLOGINPASSWORD..." line with an "="), the first segment between two 0xFF bytes is decoded
// and the markers dropped. Every other line keeps its 0xFF bytes as they are.
void UnscrambleMarkedLines(std::vector<std::string>& lines);
// The same for one line: the line restored, or nothing when it holds no stored value.
std::optional<std::string> UnscrambledLine(std::string_view line);
