// An SFTP server's side of the stream, after a proper greeting: the client asks its questions
// (a lookup, a download, a listing, an upload) and must end each with an answer, a refusal or an
// error, never a crash or a loop that waits on nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runner/RemoteSession.h"
#include "runner/SftpClient.h"

namespace {

class Stream : public SftpTransport {
 public:
  explicit Stream(std::string bytes) : m_bytes(std::move(bytes)) {}
  void Send(std::string_view) override {}
  std::size_t Receive(char* data, std::size_t room) override {
    if (m_at == m_bytes.size()) throw RemoteError(RemoteError::Kind::Connect, "closed", true);
    // Bytes arrive in pieces of every size, as from a socket.
    const std::size_t piece = std::min({room, m_bytes.size() - m_at, 1 + m_at % 4099});
    std::memcpy(data, m_bytes.data() + m_at, piece);
    m_at += piece;
    return piece;
  }
  std::size_t Received() const { return m_at; }

 private:
  std::string m_bytes;
  std::size_t m_at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // VERSION 3, then whatever the input holds.
  std::string bytes("\0\0\0\x05\x02\0\0\0\x03", 9);
  bytes.append(reinterpret_cast<const char*>(data), size);
  Stream stream(bytes);
  try {
    SftpClient client(stream);
    auto attempt = [&](auto&& work) {
      try {
        work();
      } catch (const SftpRefusal&) {
      }
    };
    attempt([&] { client.Stat("/a"); });
    std::size_t got = 0;
    attempt([&] { client.ReadFile("/f", 0, [&](const char*, std::size_t n) { got += n; }); });
    if (got > stream.Received()) __builtin_trap();  // bytes that never arrived
    attempt([&] { client.List("/", 1 << 16, [](const std::string&, const SftpAttributes&) {}); });
    std::size_t left = 3 * SftpClient::kBlock;
    attempt([&] {
      client.WriteFile("/u", false, 0644, [&](char* out, std::size_t room) {
        const std::size_t n = std::min(room, left);
        std::memset(out, 'u', n);
        left -= n;
        return n;
      });
    });
  } catch (const RemoteError&) {
  }
  return 0;
}
