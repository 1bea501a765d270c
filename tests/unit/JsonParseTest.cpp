// A large message is parsed in place: the values are those nlohmann gives, and what is no JSON is
// refused as it refuses it.
#include <gtest/gtest.h>

#include <string>

#include "lsp/JsonParse.h"

using nlohmann::json;

namespace {

// The text padded with blanks past the size from which it is parsed in place.
std::string Large(const std::string& text) { return text + std::string(std::size_t{2} << 20, ' '); }

}  // namespace

TEST(JsonParse, ALargeTextGivesTheValuesNlohmannGives) {
  const std::string texts[] = {
      R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a b.ftp","version":7,"text":"SEND \"a\"\r\n\tcaf\u00e9 \ud83d\ude00 \\ \/ \b\f"}}})",
      R"([null,true,false,0,-1,9223372036854775807,18446744073709551615,-9223372036854775808,1.5,-2e-3,[],{},[[[{"a":[1]}]]]])",
      R"({"a":1,"a":2,"b":{"a":3}})",  // the last of two members of one name counts
      R"("caf)"
      "\xc3\xa9"
      R"(")",
  };
  for (const std::string& text : texts) {
    std::string large = Large(text);
    EXPECT_EQ(ParseJson(large), json::parse(text)) << text;
  }
  // Beside a large string, the text itself.
  std::string document = "{\"text\":\"" + std::string(std::size_t{3} << 20, 'x') + "\\r\\n\"}";
  EXPECT_EQ(ParseJson(document)["text"].get<std::string>().size(), (std::size_t{3} << 20) + 2);
}

TEST(JsonParse, ALargeTextThatIsNoJsonIsRefused) {
  const std::string texts[] = {
      R"({"a":1)",       // not closed
      R"({"a":1} x)",    // more after it
      R"(["\ud800"])",   // a lone surrogate
      "[\"\xff\xfe\"]",  // no UTF-8
      "[\"a\x01\"]",     // a control character in a string
      R"({"a":1}, {"b":2})",
      std::string(300, '[') + std::string(300, ']'),  // nested deeper than any message
      "[1E400]",                                      // a number no double holds
      std::string("[\"a\0b\"]", 8),                   // a NUL in a string
  };
  for (const std::string& text : texts) {
    std::string large = Large(text);
    EXPECT_ANY_THROW(ParseJson(large)) << text;
  }
}
