#include "std/EscapeControls.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool IsUndefinedCp1252(unsigned char u) {
  return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
}

bool IsContinuation(unsigned char u) { return (u & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 character at `at`, or 0 when none starts there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  const auto second = static_cast<unsigned char>(text[at + 1]);
  // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not well formed.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return length;
}

// Calls `character(begin, length, control)` for each character of the text in turn: a UTF-8
// character whole, any other byte alone.
template <class Each>
void ForEachCharacter(std::string_view text, Each&& character) {
  for (std::size_t at = 0; at < text.size();) {
    const auto u = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    if (length == 2 && u == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      character(at, 2, true);  // a C1 code in UTF-8
    } else if (length > 0) {
      character(at, length, false);
    } else {
      character(at, 1, u < 0x20 || u == 0x7F || IsUndefinedCp1252(u));
    }
    at += length > 0 ? length : 1;
  }
}

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += "\\x";
    out.push_back(kHex[u >> 4]);
    out.push_back(kHex[u & 15]);
  }
}

}  // namespace

bool HasControls(std::string_view text) {
  bool any = false;
  ForEachCharacter(text, [&](std::size_t, std::size_t, bool control) { any = any || control; });
  return any;
}

std::string EscapeControls(std::string_view text) {
  if (!HasControls(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  ForEachCharacter(text, [&](std::size_t at, std::size_t length, bool control) {
    if (control) {
      AppendEscaped(out, text.substr(at, length));
    } else {
      out.append(text.substr(at, length));
    }
  });
  return out;
}

std::string EscapeUndefinedCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (IsUndefinedCp1252(static_cast<unsigned char>(c))) {
      AppendEscaped(out, std::string_view(&c, 1));
    } else {
      out.push_back(c);
    }
  }
  return out;
}
