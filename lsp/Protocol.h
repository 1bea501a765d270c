#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

// What the language server's requests share: the protocol's numbers, positions and ranges, file
// URIs, and the keywords as they are typed.
namespace lsp {

// The protocol's error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kServerNotInitialized = -32002;
inline constexpr int kRequestFailed = -32803;

// An error a request throws, answered with its code.
struct ProtocolError : std::runtime_error {
  ProtocolError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
  int code;
};

inline nlohmann::json Position(std::size_t line, std::size_t character) {
  return {{"line", line}, {"character", character}};
}

inline nlohmann::json Range(std::size_t line, std::size_t start, std::size_t end) {
  return {{"start", Position(line, start)}, {"end", Position(line, end)}};
}

// A text edit within one line.
inline nlohmann::json LineEdit(std::size_t line, std::size_t start, std::size_t end,
                               const std::string& text) {
  return {{"range", Range(line, start, end)}, {"newText", text}};
}

inline std::size_t Get(const nlohmann::json& object, const char* key) {
  return object.at(key).get<std::size_t>();
}

// ASCII letters upper-cased, as the language compares its words.
std::string Upper(std::string_view text);

// A file: URI's path, percent-escapes decoded; empty for any other URI.
std::string LocalPath(const std::string& uri);
// The file: URI of a path, every byte but the unreserved ones and "/" percent-escaped.
std::string FileUri(const std::string& path);
// The folder of a path, with its final "/"; empty for a name without one.
std::string FolderOf(const std::string& path);

// The keyword at `command` in CommandTable as it is typed: without the blank that ends most.
std::string_view Word(int command);

}  // namespace lsp
