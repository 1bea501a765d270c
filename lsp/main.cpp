// vxls: the language server for scripts, speaking the Language Server Protocol over standard
// input and output.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "lsp/LanguageServer.h"
#include "lsp/MessageReader.h"

namespace {

void WriteAll(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the client is gone
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr,
                 "usage: %s\nThe language server for Vornex scripts (.ftp), speaking the Language "
                 "Server Protocol on standard input and output; an editor starts it.\n",
                 argv[0]);
    return std::string(argv[1]) == "--help" ? 0 : 2;
  }
  LanguageServer server([](const nlohmann::json& message) {
    // Characters the text cannot hold as UTF-8 are replaced, never a reason to stop.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    WriteAll("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  });
  MessageReader reader;
  char buffer[64 << 10];
  // Diagnostics are published once the messages queued on the input are handled, so that a
  // burst of edits is analysed once; input that keeps coming is published at least this often.
  constexpr auto kLongestDelay = std::chrono::milliseconds(200);
  std::optional<std::chrono::steady_clock::time_point> handledSince;
  while (!server.Exited()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const bool queued = ::poll(&input, 1, 0) > 0;
    if (handledSince &&
        (!queued || std::chrono::steady_clock::now() - *handledSince > kLongestDelay)) {
      server.PublishPending();
      handledSince.reset();
    }
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;  // the client went without "exit"
    reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (std::optional<MessageReader::Message> message = reader.Next()) {
      if (message->fault.empty()) {
        server.HandleQueued(std::move(message->body));
      } else {
        server.FramingFault(message->fault, message->tooLarge);
      }
      if (!handledSince) handledSince = std::chrono::steady_clock::now();
      if (server.Exited()) break;
    }
  }
  return server.ExitCode();
}
