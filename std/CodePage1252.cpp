#include "std/CodePage1252.h"

#include <array>

namespace {

// Characters of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHighControls[byte - 0x80];
  return byte;
}

std::optional<unsigned char> UnicodeToCp1252(char16_t ch) {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return static_cast<unsigned char>(ch);
  for (size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == ch) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

std::u16string Cp1252Decode(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char b : bytes) out.push_back(Cp1252ToUnicode(static_cast<unsigned char>(b)));
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char b : bytes) {
    const char16_t ch = Cp1252ToUnicode(static_cast<unsigned char>(b));
    if (ch < 0x80) {
      out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
      out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  return out;
}

std::optional<size_t> Cp1252EncodeTo(std::u16string_view text, char* out) {
  // Most texts are ASCII: then each character is its byte, in loops the compiler vectorises.
  char16_t any = 0;
  for (const char16_t ch : text) any |= ch;
  const char16_t* in = text.data();
  if (any < 0x80) {
    for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(in[i]);
    return std::nullopt;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    std::optional<unsigned char> b = UnicodeToCp1252(in[i]);
    if (!b) return i;
    out[i] = static_cast<char>(*b);
  }
  return std::nullopt;
}

std::optional<size_t> Cp1252Encode(std::u16string_view text, std::string& bytes) {
  bytes.resize(text.size());
  const std::optional<size_t> bad = Cp1252EncodeTo(text, bytes.data());
  if (bad) bytes.resize(*bad);
  return bad;
}
