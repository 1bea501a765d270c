#include "runner/SftpClient.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

#include "runner/RemoteSession.h"

using namespace sftp_wire;  // the packet types, flags and fields of the protocol

void SftpClient::Fault(const std::string& what) {
  m_broken = true;
  throw Broken(what);
}

SftpClient::SftpClient(SftpTransport& transport) : m_transport(transport) {
  std::string init;
  PutU32(init, 5);
  init.push_back(static_cast<char>(kInit));
  PutU32(init, 3);
  SendBytes(init);
  const Packet version = Next();
  if (version.type != kVersion) Fault("its first packet is no VERSION");
  Fields fields(version.body, m_broken);
  if (version.id < 3) {
    throw RemoteError(
        RemoteError::Kind::Connect,
        "the server speaks SFTP version " + std::to_string(version.id) + "; version 3 is needed");
  }
  while (!fields.AtEnd()) {
    m_extensions.emplace_back(fields.String());
    fields.String();
  }
}

bool SftpClient::HasExtension(std::string_view name) const {
  return std::find(m_extensions.begin(), m_extensions.end(), name) != m_extensions.end();
}

std::uint32_t SftpClient::Request(std::uint8_t type, std::string_view body) {
  if (m_broken) {
    throw RemoteError(RemoteError::Kind::Connect, "the SFTP session ended at an earlier failure",
                      true);
  }
  const std::uint32_t id = m_nextId++;
  m_out.clear();
  PutU32(m_out, static_cast<std::uint32_t>(body.size() + 5));
  m_out.push_back(static_cast<char>(type));
  PutU32(m_out, id);
  m_out.append(body);
  SendBytes(m_out);
  return id;
}

void SftpClient::SendBytes(std::string_view bytes) {
  try {
    m_transport.Send(bytes);
  } catch (...) {
    m_broken = true;
    throw;
  }
}

SftpClient::Packet SftpClient::Next() {
  auto fill = [&](std::size_t need) {
    if (m_filled - m_taken >= need) return;
    if (m_taken > 0) {
      std::memmove(m_in.data(), m_in.data() + m_taken, m_filled - m_taken);
      m_filled -= m_taken;
      m_taken = 0;
    }
    if (m_in.size() < need) m_in.resize(std::max<std::size_t>(need, 256 * 1024));
    while (m_filled < need) {
      m_filled += m_transport.Receive(m_in.data() + m_filled, m_in.size() - m_filled);
    }
  };
  try {
    for (;;) {
      fill(4);
      const std::uint32_t length =
          Fields(std::string_view(m_in.data() + m_taken, 4), m_broken).U32();
      if (length < 5 || length > kMaxPacket) {
        Fault("it sent a packet of " + std::to_string(length) + " bytes (from 5 to " +
              std::to_string(kMaxPacket) + " are taken)");
      }
      fill(4 + std::size_t{length});
      const char* start = m_in.data() + m_taken + 4;
      m_taken += 4 + std::size_t{length};
      Packet p;
      p.type = static_cast<std::uint8_t>(start[0]);
      p.id = Fields(std::string_view(start + 1, 4), m_broken).U32();
      p.body = std::string_view(start + 5, length - 5);
      if (p.type != kVersion && m_abandoned.erase(p.id) > 0) continue;
      return p;
    }
  } catch (...) {
    m_broken = true;
    throw;
  }
}

SftpClient::Packet SftpClient::Await(std::uint32_t id) {
  Packet p = Next();
  if (p.id != id) Fault("it answered a request that was not made");
  return p;
}

void SftpClient::Abandon(const std::vector<std::uint32_t>& ids) {
  m_abandoned.insert(ids.begin(), ids.end());
}

void SftpClient::ExpectOk(const Packet& reply, const char* what) {
  if (reply.type != kStatus) Fault(std::string("it answered ") + what + " with no status");
  Fields fields(reply.body, m_broken);
  const std::uint32_t code = fields.U32();
  if (code == kStatusOk) return;
  // Servers of an old draft send no message.
  const std::string message = fields.AtEnd() ? "" : ShownMessage(fields.String());
  throw SftpRefusal(code, message.empty() ? StatusName(code) : message);
}

void SftpClient::PathRequest(std::uint8_t type, const std::string& path, std::string_view rest) {
  std::string body;
  PutString(body, path);
  body.append(rest);
  ExpectOk(Await(Request(type, body)), "a change");
}

std::string SftpClient::OneName(std::uint8_t type, const std::string& path, const char* what) {
  std::string body;
  PutString(body, path);
  const Packet reply = Await(Request(type, body));
  if (reply.type != kName) ExpectOk(reply, what);
  Fields fields(reply.body, m_broken);
  if (reply.type != kName || fields.U32() != 1) Fault(std::string(what) + " gave no single name");
  return std::string(fields.String());
}

std::string SftpClient::RealPath(const std::string& path) {
  return OneName(kRealPath, path, "REALPATH");
}

SftpAttributes SftpClient::AttributesOf(std::uint8_t type, const std::string& path) {
  std::string body;
  PutString(body, path);
  const Packet reply = Await(Request(type, body));
  if (reply.type != kAttrs) {
    ExpectOk(reply, "STAT");
    Fault("STAT gave no attributes");
  }
  Fields fields(reply.body, m_broken);
  return fields.Attributes();
}

SftpAttributes SftpClient::Stat(const std::string& path) { return AttributesOf(kStat, path); }

SftpAttributes SftpClient::LinkStat(const std::string& path) {
  return AttributesOf(kLinkStat, path);
}

std::string SftpClient::ReadLink(const std::string& path) {
  return OneName(kReadLink, path, "READLINK");
}

void SftpClient::SetStat(const std::string& path, const SftpAttributes& attributes) {
  std::string rest;
  PutAttributes(rest, attributes);
  PathRequest(kSetStat, path, rest);
}

void SftpClient::MakeFolder(const std::string& path, std::uint32_t mode) {
  SftpAttributes a;
  a.permissions = mode;
  std::string rest;
  PutAttributes(rest, a);
  PathRequest(kMakeDir, path, rest);
}

void SftpClient::RemoveFolder(const std::string& path) { PathRequest(kRemoveDir, path); }

void SftpClient::Remove(const std::string& path) { PathRequest(kRemove, path); }

void SftpClient::Rename(const std::string& from, const std::string& to) {
  // The protocol's RENAME refuses a target that exists. Where the server has posix-rename, as
  // OpenSSH's has, a rename replaces the target in one step (rename(2)), as OpenSSH's sftp and
  // an FTP server's RNTO do.
  static constexpr std::string_view kPosixRename = "posix-rename@openssh.com";
  if (HasExtension(kPosixRename)) {
    std::string body;
    PutString(body, kPosixRename);
    PutString(body, from);
    PutString(body, to);
    ExpectOk(Await(Request(kExtended, body)), "posix-rename");
    return;
  }
  std::string rest;
  PutString(rest, to);
  PathRequest(kRename, from, rest);
}

void SftpClient::Symlink(const std::string& target, const std::string& link) {
  // OpenSSH's server takes the target first, the other way round from the draft; every server in
  // use follows it.
  std::string rest;
  PutString(rest, link);
  PathRequest(kSymlink, target, rest);
}

std::string SftpClient::StatVfs(const std::string& path) {
  static constexpr std::string_view kName = "statvfs@openssh.com";
  if (!HasExtension(kName)) {
    throw SftpRefusal(8, "the server does not report its free space (no statvfs@openssh.com)");
  }
  std::string body;
  PutString(body, kName);
  PutString(body, path);
  const Packet reply = Await(Request(kExtended, body));
  if (reply.type != kExtendedReply) {
    ExpectOk(reply, "statvfs");
    Fault("statvfs gave no reply");
  }
  Fields fields(reply.body, m_broken);
  const std::uint64_t blockSize = fields.U64();
  fields.U64();  // the fragment size
  const std::uint64_t blocks = fields.U64();
  fields.U64();  // free blocks, root's included
  const std::uint64_t available = fields.U64();
  auto megabytes = [&](std::uint64_t count) {
    const double bytes = static_cast<double>(count) * static_cast<double>(blockSize);
    return std::to_string(static_cast<std::uint64_t>(bytes / 1048576.0)) + " MB";
  };
  return megabytes(available) + " free of " + megabytes(blocks);
}

std::string SftpClient::Handle(const Packet& reply) {
  if (reply.type != kHandle) {
    ExpectOk(reply, "OPEN");
    Fault("OPEN gave no handle");
  }
  Fields fields(reply.body, m_broken);
  const std::string_view handle = fields.String();
  if (handle.size() > kMaxHandle) Fault("it sent a handle longer than 256 bytes");
  return std::string(handle);
}

std::string SftpClient::OpenHandle(const std::string& path, std::uint32_t flags,
                                   std::uint32_t mode) {
  std::string body;
  PutString(body, path);
  PutU32(body, flags);
  SftpAttributes a;
  if (flags & kOpenCreate) a.permissions = mode;
  PutAttributes(body, a);
  return Handle(Await(Request(kOpen, body)));
}

void SftpClient::CloseHandle(const std::string& handle) {
  std::string body;
  PutString(body, handle);
  ExpectOk(Await(Request(kClose, body)), "CLOSE");
}

void SftpClient::CloseAfterFailure(const std::string& handle) {
  if (m_broken) return;
  try {
    CloseHandle(handle);
  } catch (const std::exception&) {  // the first failure is the one to report
  }
}

void SftpClient::List(const std::string& path, std::size_t maxBytes,
                      const std::function<void(const std::string&, const SftpAttributes&)>& entry) {
  std::string body;
  PutString(body, path);
  const std::string handle = Handle(Await(Request(kOpenDir, body)));
  std::size_t bytes = 0;
  try {
    for (;;) {
      body.clear();
      PutString(body, handle);
      const Packet reply = Await(Request(kReadDir, body));
      if (reply.type == kStatus) {
        Fields fields(reply.body, m_broken);
        if (fields.U32() == kStatusEof) break;
      }
      if (reply.type != kName) {
        ExpectOk(reply, "READDIR");
        Fault("READDIR gave no names");
      }
      Fields fields(reply.body, m_broken);
      for (std::uint32_t n = fields.U32(); n > 0; --n) {
        const std::string_view name = fields.String();
        fields.String();  // the line `ls -l` would write
        const SftpAttributes attributes = fields.Attributes();
        bytes += name.size() + 64;
        if (bytes > maxBytes) {
          throw RemoteError(RemoteError::Kind::Other,
                            "the listing of " + path + " is larger than " +
                                std::to_string(maxBytes >> 20) + " MB; it was not read");
        }
        entry(std::string(name), attributes);
      }
    }
  } catch (...) {
    CloseAfterFailure(handle);
    throw;
  }
  // Every name has arrived: whatever the close of the folder's handle says changes nothing, and
  // its reply is passed over when it comes.
  body.clear();
  PutString(body, handle);
  Abandon({Request(kClose, body)});
}
