#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/RemoteSession.h"

// A file's attributes as far as the server gave them.
struct SftpAttributes {
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> permissions;  // the type bits (S_IFDIR...) and the mode
  std::optional<std::uint32_t> accessTime;   // seconds since 1970
  std::optional<std::uint32_t> modifiedTime;
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> gid;

  bool IsFolder() const;
  bool IsLink() const;
};

// The encoding of SFTP version 3 packets, as the client writes and reads them.
namespace sftp_wire {

// Packet types and flags of SFTP version 3.
enum : std::uint8_t {
  kInit = 1,
  kVersion = 2,
  kOpen = 3,
  kClose = 4,
  kRead = 5,
  kWrite = 6,
  kLinkStat = 7,
  kHandleStat = 8,
  kSetStat = 9,
  kHandleSetStat = 10,
  kOpenDir = 11,
  kReadDir = 12,
  kRemove = 13,
  kMakeDir = 14,
  kRemoveDir = 15,
  kRealPath = 16,
  kStat = 17,
  kRename = 18,
  kReadLink = 19,
  kSymlink = 20,
  kStatus = 101,
  kHandle = 102,
  kData = 103,
  kName = 104,
  kAttrs = 105,
  kExtended = 200,
  kExtendedReply = 201,
};
constexpr std::uint32_t kOpenRead = 0x01;
constexpr std::uint32_t kOpenWrite = 0x02;
constexpr std::uint32_t kOpenAppend = 0x04;
constexpr std::uint32_t kOpenCreate = 0x08;
constexpr std::uint32_t kOpenTruncate = 0x10;
constexpr std::uint32_t kHasSize = 0x01;
constexpr std::uint32_t kHasOwner = 0x02;
constexpr std::uint32_t kHasPermissions = 0x04;
constexpr std::uint32_t kHasTimes = 0x08;
constexpr std::uint32_t kHasExtended = 0x80000000u;
constexpr std::uint32_t kStatusOk = 0;
constexpr std::uint32_t kStatusEof = 1;
// A handle is at most 256 bytes; a server's message is cut to this many for the log.
constexpr std::size_t kMaxHandle = 256;
constexpr std::size_t kMaxMessage = 200;

// The session cannot go on: the server sent what the protocol does not allow.
RemoteError Broken(const std::string& what);

void PutU32(std::string& out, std::uint32_t v);
void PutU64(std::string& out, std::uint64_t v);
void PutString(std::string& out, std::string_view text);
void PutAttributes(std::string& out, const SftpAttributes& a);

// Reads the fields of one packet; a field that runs past the packet's end breaks the protocol.
class Fields {
 public:
  // `broken` is set when a field runs past the packet: the stream cannot be trusted after it.
  Fields(std::string_view body, std::atomic<bool>& broken) : m_rest(body), m_broken(broken) {}
  bool AtEnd() const { return m_rest.empty(); }
  std::uint32_t U32() {
    const std::string_view b = Take(4);
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
  }
  std::uint64_t U64() {
    const std::uint64_t high = U32();
    return high << 32 | U32();
  }
  std::string_view String() { return Take(U32()); }
  SftpAttributes Attributes() {
    SftpAttributes a;
    const std::uint32_t flags = U32();
    if (flags & kHasSize) a.size = U64();
    if (flags & kHasOwner) {
      a.uid = U32();
      a.gid = U32();
    }
    if (flags & kHasPermissions) a.permissions = U32();
    if (flags & kHasTimes) {
      a.accessTime = U32();
      a.modifiedTime = U32();
    }
    if (flags & kHasExtended) {
      for (std::uint32_t n = U32(); n > 0; --n) {
        String();
        String();
      }
    }
    return a;
  }

 private:
  std::string_view Take(std::size_t n) {
    if (n > m_rest.size()) {
      m_broken = true;
      throw Broken("a field runs past the end of its packet");
    }
    const std::string_view out = m_rest.substr(0, n);
    m_rest.remove_prefix(n);
    return out;
  }
  std::string_view m_rest;
  std::atomic<bool>& m_broken;
};

// The name of a status code, for a refusal without a message of the server's.
const char* StatusName(std::uint32_t code);

// The server's message as the log may show it: control characters become '?', and it is cut.
std::string ShownMessage(std::string_view message);

}  // namespace sftp_wire
