#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The framing of the Language Server Protocol on a byte stream: each message is a header of
// "Name: value" lines ended by CR LF, an empty line, then exactly Content-Length bytes of body.
// Fed the bytes as they come, in pieces of any size; gives each whole body, or a framing fault
// (after which it has skipped to the end of the faulty header and goes on with what follows).
// Bytes where a header should begin that cannot begin one (what is left of a body longer than its
// Content-Length said) are skipped up to the next "Content-Length:", as one fault.
class MessageReader {
 public:
  // The largest body and header taken; a longer one is a fault. A body is room for a document
  // of the largest size the server takes (LanguageServer::kLargestDocument) with its escapes.
  static constexpr std::size_t kLargestBody = std::size_t{1} << 30;
  static constexpr std::size_t kLargestHeader = 8u << 10;

  struct Message {
    std::string body;       // the body, when the frame was sound
    std::string fault;      // else why it was not; a body that was announced too large is skipped
    bool tooLarge = false;  // the fault: a body skipped for its size
  };

  void Feed(std::string_view bytes) { m_buffer.append(bytes); }
  // The next whole message or fault; nothing while more bytes are needed. A large body is
  // handed over in the buffer that gathered it, so that it is held once.
  std::optional<Message> Next();

 private:
  std::optional<Message> TakeBody();
  // Reads a header's fields: the body's length into m_pending, or why it cannot.
  std::string ParseHeader(std::string_view header);

  std::string m_buffer;
  std::optional<std::size_t> m_pending;  // the length of a body whose header was read
  std::size_t m_skip = 0;                // bytes still to drop of a body refused for its size
  bool m_resync = false;                 // dropping bytes up to the next "Content-Length:"
};
