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

}  // namespace

std::optional<MessageReader::Message> MessageReader::Next() {
  if (m_skip > 0) {
    const std::size_t dropped = std::min(m_skip, m_buffer.size());
    m_buffer.erase(0, dropped);
    m_skip -= dropped;
    if (m_skip > 0) return std::nullopt;
  }
  if (m_pending) return TakeBody();
  const std::size_t end = m_buffer.find("\r\n\r\n");
  if (end == std::string::npos) {
    if (m_buffer.size() <= kLargestHeader) return std::nullopt;
    m_buffer.clear();  // no header ends within the bound: nothing of it can be read
    return Message{{}, "a message header longer than " + std::to_string(kLargestHeader) + " bytes"};
  }
  const std::string header = m_buffer.substr(0, end);
  m_buffer.erase(0, end + 4);
  std::optional<std::size_t> length;
  std::string_view rest = header;
  while (!rest.empty()) {
    const std::size_t lineEnd = rest.find("\r\n");
    const std::string_view line = rest.substr(0, lineEnd);
    rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return Message{{}, "a header line without a colon"};
    if (!EqualsIgnoringCase(Trimmed(line.substr(0, colon)), "Content-Length")) continue;
    const std::string_view value = Trimmed(line.substr(colon + 1));
    std::size_t n = 0;
    const auto [at, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error != std::errc() || at != value.data() + value.size() || value.empty()) {
      return Message{{}, "a Content-Length that is no number"};
    }
    if (length && *length != n) return Message{{}, "two different Content-Length values"};
    length = n;
  }
  if (!length) return Message{{}, "a message without Content-Length"};
  if (*length > kLargestBody) {
    m_skip = *length;
    return Message{{},
                   "a message of " + std::to_string(*length) + " bytes, more than the " +
                       std::to_string(kLargestBody) + " taken"};
  }
  m_pending = *length;
  return TakeBody();
}

std::optional<MessageReader::Message> MessageReader::TakeBody() {
  if (m_buffer.size() < *m_pending) return std::nullopt;  // not all there yet
  Message message{m_buffer.substr(0, *m_pending), {}};
  m_buffer.erase(0, *m_pending);
  m_pending.reset();
  return message;
}
