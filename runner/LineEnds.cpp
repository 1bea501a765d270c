#include "runner/LineEnds.h"

#include <algorithm>
#include <cstring>

void AsciiDownloadSink::Write(const char* data, std::size_t size) {
  m_out.clear();
  m_out.reserve(size + 1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (m_pendingCr) {
      m_pendingCr = false;
      if (c != '\n') m_out.push_back('\r');
    }
    if (c == '\r') {
      m_pendingCr = true;
    } else {
      m_out.push_back(c);
    }
  }
  if (!m_out.empty()) m_inner.Write(m_out.data(), m_out.size());
}

void AsciiDownloadSink::Finish() {
  if (!m_pendingCr) return;
  m_pendingCr = false;
  m_inner.Write("\r", 1);
}

std::size_t AsciiUploadSource::Read(char* data, std::size_t room) {
  while (m_at >= m_buffer.size()) {
    if (m_ended) return 0;
    std::string raw(room / 2 + 1, '\0');
    const std::size_t n = m_inner.Read(raw.data(), raw.size());
    m_buffer.clear();
    m_at = 0;
    // A CR waits for the byte after it.
    for (std::size_t i = 0; i < n; ++i) {
      const char c = raw[i];
      if (m_lastWasCr && c != '\n') m_buffer.push_back('\r');
      m_lastWasCr = c == '\r';
      if (c != '\r') m_buffer.push_back(c);
    }
    if (n == 0) {
      m_ended = true;
      if (m_lastWasCr) m_buffer.push_back('\r');  // a CR at the very end
      m_lastWasCr = false;
    }
  }
  const std::size_t n = std::min(room, m_buffer.size() - m_at);
  std::memcpy(data, m_buffer.data() + m_at, n);
  m_at += n;
  return n;
}
