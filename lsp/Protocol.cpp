/*
 * Stateless conversions on bytes, not characters: LocalPath gives back exactly the path FileUri
 * was given, whatever its encoding.
 */
#include "lsp/Protocol.h"

#include <cctype>

#include "script/CommandTable.h"

namespace lsp {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a to z change, whatever the locale, so the bytes of a multi-byte character stay whole.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

std::string LocalPath(const std::string& uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.rfind(kScheme, 0) != 0) return {};
  std::string path;
  for (std::size_t i = kScheme.size(); i < uri.size(); ++i) {
    // Both digits are checked first, so std::stoi cannot throw; "%20" becomes a blank, while a "%"
    // without two hex digits after it stays as it is.
    if (uri[i] == '%' && i + 2 < uri.size() &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
      path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::string FileUri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xE9 becomes "%E9".
    const auto b = static_cast<unsigned char>(c);
    const bool alnum = (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
    if (alnum || std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 15];
    }
  }
  return uri;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// `command` must be a valid index of CommandTable, as nothing here checks it.
std::string_view Word(int command) {
  std::string_view word = CommandTable[command];
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word;
}

}  // namespace lsp
