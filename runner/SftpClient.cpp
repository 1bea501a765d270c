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
  // Every byte has arrived: whatever the close of a handle read from says changes nothing, and
  // its reply is passed over when it comes.
  body.clear();
  PutString(body, handle);
  Abandon({Request(kClose, body)});
}

void SftpClient::ReadFile(const std::string& path, std::uint64_t offset,
                          const std::function<void(const char*, std::size_t)>& write,
                          std::optional<std::uint64_t> size) {
  const std::string handle = OpenHandle(path, kOpenRead, 0);
  // The requests under way, in the file's order. A reply that arrives before those ahead of it
  // is kept until they have been written.
  struct Piece {
    std::uint32_t id;
    std::uint64_t offset;
    std::uint32_t length;
    bool done = false;
    bool end = false;      // the file ends at or before this piece
    bool written = false;  // its bytes went out as they arrived
    std::string data = {};
  };
  std::deque<Piece> pieces;
  std::uint64_t next = offset;
  bool ended = false;
  bool grew = false;  // bytes came from past the size told
  std::string body;
  auto ask = [&](std::uint64_t at, std::uint32_t length) {
    body.clear();
    PutString(body, handle);
    PutU64(body, at);
    PutU32(body, length);
    return Request(kRead, body);
  };
  auto unanswered = [&] {
    std::vector<std::uint32_t> ids;
    for (const Piece& p : pieces) {
      if (!p.done) ids.push_back(p.id);
    }
    return ids;
  };
  try {
    while (true) {
      // Of a file of a known size, no more is asked than up to its end and one piece past it,
      // which tells the end (or that the file grew, and the reads go on).
      while (!ended && pieces.size() < kInFlight && !(size && next > *size && !grew)) {
        std::uint32_t length = kBlock;
        if (size && next < *size && *size - next < kBlock) {
          length = static_cast<std::uint32_t>(*size - next);  // the piece that ends at the end
        }
        pieces.push_back({ask(next, length), next, length});
        next += length;
      }
      const Packet reply = Next();
      const auto it = std::find_if(pieces.begin(), pieces.end(),
                                   [&](const Piece& p) { return p.id == reply.id && !p.done; });
      if (it == pieces.end()) Fault("it answered a request that was not made");
      it->done = true;
      if (reply.type == kData) {
        Fields fields(reply.body, m_broken);
        const std::string_view data = fields.String();
        if (data.size() > it->length) Fault("it sent more bytes than were asked for");
        // An empty block would be asked for again and again.
        if (data.empty()) Fault("it sent an empty block instead of the end of the file");
        if (size && it->offset + data.size() > *size) grew = true;
        if (it == pieces.begin()) {
          write(data.data(), data.size());
          it->written = true;
        } else {
          it->data.assign(data);
        }
        if (data.size() < it->length) {  // a short read: the rest is asked for again
          const std::uint64_t at = it->offset + data.size();
          const auto length = static_cast<std::uint32_t>(it->length - data.size());
          it->length = static_cast<std::uint32_t>(data.size());
          pieces.insert(std::next(it), Piece{ask(at, length), at, length});
        }
      } else {
        Fields fields(reply.body, m_broken);
        if (reply.type != kStatus || fields.U32() != kStatusEof) {
          ExpectOk(reply, "READ");
          Fault("READ gave no bytes");
        }
        it->end = true;
        ended = true;
      }
      while (!pieces.empty() && pieces.front().done && !pieces.front().end) {
        if (!pieces.front().written) write(pieces.front().data.data(), pieces.front().data.size());
        pieces.pop_front();
      }
      if (!pieces.empty() && pieces.front().end) {
        // Every byte before the end has been written; replies still under way are skipped.
        Abandon(unanswered());
        pieces.clear();
        break;
      }
    }
  } catch (...) {
    Abandon(unanswered());
    CloseAfterFailure(handle);
    throw;
  }
  CloseHandle(handle);
}

void SftpClient::WriteFile(const std::string& path, bool append, std::uint32_t mode,
                           const std::function<std::size_t(char*, std::size_t)>& read,
                           const SftpAttributes* last) {
  const std::uint32_t flags = kOpenWrite | kOpenCreate | (append ? kOpenAppend : kOpenTruncate);
  const std::string handle = OpenHandle(path, flags, mode);
  std::deque<std::uint32_t> pending;
  std::uint32_t setId = 0;    // the FSETSTAT sent behind the writes, until its reply came
  std::uint32_t closeId = 0;  // the CLOSE sent behind them, until its reply came
  bool closeSent = false;
  std::exception_ptr closeFailure;
  try {
    std::uint64_t offset = 0;
    if (append) {
      std::string body;
      PutString(body, handle);
      const Packet reply = Await(Request(kHandleStat, body));
      if (reply.type != kAttrs) {
        ExpectOk(reply, "FSTAT");
        Fault("FSTAT gave no attributes");
      }
      Fields fields(reply.body, m_broken);
      offset = fields.Attributes().size.value_or(0);
    }
    // Each request is built in place: the header, the handle, the offset, then the bytes read.
    std::string request;
    const std::size_t head = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    request.resize(head + kBlock);
    bool atEnd = false;
    for (;;) {
      while (!atEnd && pending.size() < kInFlight) {
        std::size_t got = 0;
        while (got < kBlock) {
          const std::size_t n = read(request.data() + head + got, kBlock - got);
          if (n == 0) {
            atEnd = true;
            break;
          }
          got += n;
        }
        if (got == 0) break;
        const std::uint32_t id = m_nextId++;
        std::string header;
        PutU32(header, static_cast<std::uint32_t>(head - 4 + got));
        header.push_back(static_cast<char>(kWrite));
        PutU32(header, id);
        PutString(header, handle);
        PutU64(header, offset);
        PutU32(header, static_cast<std::uint32_t>(got));
        std::memcpy(request.data(), header.data(), head);
        SendBytes({request.data(), head + got});
        pending.push_back(id);
        offset += got;
      }
      // Every byte is asked for: the rest follows at once, and the server takes it in order.
      if (atEnd && !closeSent) {
        std::string body;
        PutString(body, handle);
        if (last != nullptr) {
          std::string set = body;
          PutAttributes(set, *last);
          setId = Request(kHandleSetStat, set);
        }
        closeId = Request(kClose, body);
        closeSent = true;
      }
      if (pending.empty()) break;
      // A server may answer in any order: the setting's and the close's replies among the
      // writes' too.
      const Packet reply = Next();
      if (reply.id == setId && setId != 0) {
        setId = 0;
        try {
          ExpectOk(reply, "FSETSTAT");
        } catch (const SftpRefusal&) {  // the server keeps its own time
        }
        continue;
      }
      if (reply.id == closeId && closeId != 0) {
        closeId = 0;
        try {
          ExpectOk(reply, "CLOSE");
        } catch (const SftpRefusal&) {
          closeFailure = std::current_exception();
        }
        continue;
      }
      const auto it = std::find(pending.begin(), pending.end(), reply.id);
      if (it == pending.end()) Fault("it answered a request that was not made");
      pending.erase(it);
      ExpectOk(reply, "WRITE");
    }
    // The replies of the setting and the close still to come, in the order they were asked.
    if (setId != 0) {
      const Packet reply = Await(std::exchange(setId, 0));
      try {
        ExpectOk(reply, "FSETSTAT");
      } catch (const SftpRefusal&) {
      }
    }
    if (closeId != 0) ExpectOk(Await(std::exchange(closeId, 0)), "CLOSE");
  } catch (...) {
    Abandon({pending.begin(), pending.end()});
    if (!closeSent) {
      CloseAfterFailure(handle);
    } else {
      if (setId != 0) Abandon({setId});
      if (closeId != 0) Abandon({closeId});
    }
    throw;
  }
  if (closeFailure) std::rethrow_exception(closeFailure);
}
