#pragma once

#include <string>
#include <string_view>

// Removes characters of codes 0 to 32 (blank, tab and other control characters) at both ends.
inline std::string_view TrimControl(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// Upper-cases the ASCII letters; the keywords of the language are ASCII, so this is all a keyword
// comparison needs.
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Whether `text` begins with `upperWord` (upper case), its letters compared without regard to case.
inline bool StartsWithUpper(std::string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); ++i) {
    if (AsciiUpper(text[i]) != upperWord[i]) return false;
  }
  return true;
}

inline std::string AsciiUpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}
