#include "lsp/MessageReader.h"

#include <cctype>
#include <charconv>

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

constexpr std::string_view kLengthHeader = "content-length:";

// From this size on a body is handed over in the buffer that gathered it, not copied out.
constexpr std::size_t kHandedOver = std::size_t{1} << 20;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// A character of a header's name (a token, as HTTP has it).
bool IsTokenCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether the bytes can begin a header: a name of token characters up to a colon, or the start
// of one (more bytes will tell).
bool CanBeginHeader(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == ':') return i > 0;
    if (!IsTokenCharacter(bytes[i])) return false;
  }
  return true;
}

// Where "Content-Length:" (in any case) begins from `from` on; else where a part of it that
// the next bytes may complete begins at the end; else the end.
std::size_t NextLengthHeader(std::string_view bytes, std::size_t from) {
  for (std::size_t at = from; at < bytes.size(); ++at) {
    std::size_t n = 0;
    while (n < kLengthHeader.size() && at + n < bytes.size() &&
           Lower(bytes[at + n]) == kLengthHeader[n]) {
      ++n;
    }
    if (n == kLengthHeader.size() || at + n == bytes.size()) return at;
  }
  return bytes.size();
}

}  // namespace

std::optional<MessageReader::Message> MessageReader::Next() {
  if (m_skip > 0) {
    const std::size_t dropped = std::min(m_skip, m_buffer.size());
    m_buffer.erase(0, dropped);
    m_skip -= dropped;
    if (m_skip > 0) return std::nullopt;
  }
  if (m_pending) return TakeBody();
  if (m_resync) {
    m_buffer.erase(0, NextLengthHeader(m_buffer, 0));
    if (m_buffer.size() < kLengthHeader.size()) return std::nullopt;  // a part of one, or none
    m_resync = false;
  }
  if (!CanBeginHeader(m_buffer)) {
    m_resync = true;
    return Message{{}, "bytes that begin no message header, skipped to the next Content-Length"};
  }
  const std::size_t end = m_buffer.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (m_buffer.size() <= kLargestHeader) return std::nullopt;
    m_buffer.clear();  // no header ends within the bound: nothing of it can be read
    m_resync = true;
    return Message{{}, "a message header longer than " + std::to_string(kLargestHeader) + " bytes"};
  }
  const std::string header = m_buffer.substr(0, end);
  std::string fault = ParseHeader(header);
  if (!fault.empty()) {
    // A Content-Length inside the faulty header, not where a line of it begins, is where the
    // next message begins after what is left of one whose length was short.
    const std::size_t next = NextLengthHeader(header, 1);
    const bool inside = next + kLengthHeader.size() <= header.size() && header[next - 1] != '\n';
    m_buffer.erase(0, inside ? next : end + 4);
    m_pending.reset();
    return Message{{}, fault};
  }
  m_buffer.erase(0, end + 4);
  if (*m_pending > kLargestBody) {
    m_skip = *m_pending;
    m_pending.reset();
    return Message{{},
                   "a message of " + std::to_string(m_skip) + " bytes, more than the " +
                       std::to_string(kLargestBody) + " taken",
                   true};
  }
  // A large body is gathered where it will be handed over, with room for a read past its end,
  // so that the buffer never grows to twice its size on the way.
  if (*m_pending >= kHandedOver) m_buffer.reserve(*m_pending + (std::size_t{1} << 17));
  return TakeBody();
}

std::string MessageReader::ParseHeader(std::string_view header) {
  std::optional<std::size_t> length;
  std::string_view rest = header;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return "a header line without a colon";
    if (!EqualsIgnoringCase(Trimmed(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = Trimmed(line.substr(colon + 1));
    std::size_t n = 0;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || at != value.data() + value.size() || value.empty()) {
      return "a Content-Length that is no number";
    }
    if (length && *length != n) return "two different Content-Length values";
    length = n;
  }
  if (!length) return "a message without Content-Length";
  m_pending = length;
  return {};
}

std::optional<MessageReader::Message> MessageReader::TakeBody() {
  if (m_buffer.size() < *m_pending) return std::nullopt;  // not all there yet
  if (*m_pending < kHandedOver) {
    Message message{m_buffer.substr(0, *m_pending), {}};
    m_buffer.erase(0, *m_pending);
    m_pending.reset();
    return message;
  }
  // A large body is the buffer itself, what follows it moved to a buffer of its own.
  std::string rest = m_buffer.substr(*m_pending);
  m_buffer.resize(*m_pending);
  Message message{std::move(m_buffer), {}};
  m_buffer = std::move(rest);
  m_pending.reset();
  return message;
}
