#include "lsp/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <stdexcept>

using nlohmann::json;

namespace {

// From this size on a text is parsed in place.
constexpr std::size_t kInPlace = std::size_t{1} << 20;
// How deep a text parsed in place may nest: far more than any message of the protocol.
constexpr int kDeepest = 256;

// RapidJSON's value as nlohmann's.
json Converted(const rapidjson::Value& value, int depth) {
  if (depth > kDeepest) {
    throw std::runtime_error("values nested more than " + std::to_string(kDeepest) + " deep");
  }
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return nullptr;
    case rapidjson::kFalseType:
      return false;
    case rapidjson::kTrueType:
      return true;
    case rapidjson::kStringType:
      return json::string_t(value.GetString(), value.GetStringLength());
    case rapidjson::kNumberType:
      if (value.IsUint64()) return value.GetUint64();
      if (value.IsInt64()) return value.GetInt64();
      return value.GetDouble();
    case rapidjson::kArrayType: {
      json array = json::array();
      for (const rapidjson::Value& element : value.GetArray()) {
        array.push_back(Converted(element, depth + 1));
      }
      return array;
    }
    case rapidjson::kObjectType: {
      json object = json::object();
      for (const auto& member : value.GetObject()) {
        // The last of two members of one name counts, as nlohmann has it.
        object[json::string_t(member.name.GetString(), member.name.GetStringLength())] =
            Converted(member.value, depth + 1);
      }
      return object;
    }
  }
  return nullptr;
}

}  // namespace

json ParseJson(std::string& text) {
  // Both parsers take a NUL for the end of the text, as a C string ends.
  if (text.size() >= kInPlace) {
    rapidjson::Document document;
    document.ParseInsitu<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(
        text.data());
    if (document.HasParseError()) {
      throw std::runtime_error(std::string(rapidjson::GetParseError_En(document.GetParseError())) +
                               " at byte " + std::to_string(document.GetErrorOffset()));
    }
    return Converted(document, 0);
  }
  return json::parse(text);
}
