#include "runner/SftpWire.h"

#include <sys/stat.h>

#include <iterator>

bool SftpAttributes::IsFolder() const { return permissions && (*permissions & S_IFMT) == S_IFDIR; }

bool SftpAttributes::IsLink() const { return permissions && (*permissions & S_IFMT) == S_IFLNK; }

namespace sftp_wire {

RemoteError Broken(const std::string& what) {
  return RemoteError(RemoteError::Kind::Other, "the server broke the SFTP protocol: " + what);
}

void PutU32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(bytes, 4);
}

void PutU64(std::string& out, std::uint64_t v) {
  PutU32(out, static_cast<std::uint32_t>(v >> 32));
  PutU32(out, static_cast<std::uint32_t>(v));
}

void PutString(std::string& out, std::string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

void PutAttributes(std::string& out, const SftpAttributes& a) {
  std::uint32_t flags = 0;
  if (a.size) flags |= kHasSize;
  if (a.uid && a.gid) flags |= kHasOwner;
  if (a.permissions) flags |= kHasPermissions;
  if (a.accessTime && a.modifiedTime) flags |= kHasTimes;
  PutU32(out, flags);
  if (flags & kHasSize) PutU64(out, *a.size);
  if (flags & kHasOwner) {
    PutU32(out, *a.uid);
    PutU32(out, *a.gid);
  }
  if (flags & kHasPermissions) PutU32(out, *a.permissions);
  if (flags & kHasTimes) {
    PutU32(out, *a.accessTime);
    PutU32(out, *a.modifiedTime);
  }
}

const char* StatusName(std::uint32_t code) {
  static const char* const kNames[] = {
      "success",     "end of file",   "no such file",    "permission denied",    "failure",
      "bad message", "no connection", "connection lost", "operation unsupported"};
  return code < std::size(kNames) ? kNames[code] : "unknown status";
}

std::string ShownMessage(std::string_view message) {
  std::string out(message.substr(0, kMaxMessage));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

}  // namespace sftp_wire
