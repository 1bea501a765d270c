// The language server's input: the byte stream an editor sends, framed and parsed, every message
// handled. Invariants: the reader never gives a body longer than its bound, and every answer the
// server sends can be written as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  LanguageServer server([](const nlohmann::json& message) {
    (void)message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  });
  // A first message that initializes, so that the rest reach every method.
  server.Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  MessageReader reader;
  // The first byte chooses the size of the pieces the stream arrives in.
  const std::size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  for (std::size_t at = 0; at < bytes.size() && !server.Exited(); at += piece) {
    reader.Feed(bytes.substr(at, piece));
    while (const std::optional<MessageReader::Message> m = reader.Next()) {
      if (m->body.size() > MessageReader::kLargestBody) std::abort();
      if (m->fault.empty()) {
        server.Handle(m->body);
      } else {
        server.FramingFault(m->fault, m->tooLarge);
      }
    }
  }
  return 0;
}
