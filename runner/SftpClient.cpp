#include "runner/SftpClient.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

#include "runner/RemoteSession.h"
#include "runner/StopSignal.h"

using namespace sftp_wire;  // the packet types, flags and fields of the protocol

void SftpClient::Fault(const std::string& what) {
  // The flag is set before the throw, so that CloseAfterFailure, which runs while the error
  // unwinds, does not try to talk to the server again.
  m_broken = true;
  throw Broken(what);
}

SftpClient::SftpClient(SftpTransport& transport) : m_transport(transport) {
  std::string init;
  // INIT has no request id, so it is not sent through Request. Its length of 5 covers the type
  // byte and the four bytes of the version.
  PutU32(init, 5);
  init.push_back(static_cast<char>(kInit));
  PutU32(init, 3);
  SendBytes(init);
  const Packet version = Next();
  if (version.type != kVersion) Fault("its first packet is no VERSION");
  Fields fields(version.body, m_broken);
  // VERSION carries the version number where other packets have their id, so Next leaves it in
  // `id`.
  if (version.id < 3) {
    throw RemoteError(
        RemoteError::Kind::Connect,
        "the server speaks SFTP version " + std::to_string(version.id) + "; version 3 is needed");
  }
  while (!fields.AtEnd()) {
    m_extensions.emplace_back(fields.String());
    // Extensions come as pairs of name and data; the data is read only to step over it to the next
    // name.
    fields.String();
  }
}

bool SftpClient::HasExtension(std::string_view name) const {
  return std::find(m_extensions.begin(), m_extensions.end(), name) != m_extensions.end();
}

namespace {

// How long a thread that holds the shared stream waits for the server before it sends what the
// others asked meanwhile.
constexpr std::chrono::milliseconds kSlice(2);

// `stalled`: the failure was a server that stopped answering, which a new connection would wait
// for as long.
RemoteError EndedEarlier(bool stalled = false) {
  return RemoteError(RemoteError::Kind::Connect, "the SFTP session ended at an earlier failure",
                     true, stalled);
}

}  // namespace

void SftpClient::Share() {
  const std::lock_guard guard(m_lock);
  ++m_sharers;
}

void SftpClient::Unshare() {
  const std::lock_guard guard(m_lock);
  --m_sharers;
}

std::size_t SftpClient::Window() const {
  if (!Shared()) return kInFlight;
  const int operations = std::max(1, m_operations.load(std::memory_order_relaxed));
  return std::max<std::size_t>(2, kInFlight / static_cast<std::size_t>(operations));
}

void SftpClient::BeginOperation() { ++m_operations; }

void SftpClient::EndOperation() {
  --m_operations;
  if (!Shared()) return;
  const std::thread::id me = std::this_thread::get_id();
  const std::lock_guard guard(m_lock);
  for (auto it = m_askedBy.begin(); it != m_askedBy.end();) {
    if (it->second == me) {
      m_abandoned.insert(it->first);
      it = m_askedBy.erase(it);
    } else {
      ++it;
    }
  }
  m_inboxes.erase(me);
}

std::uint32_t SftpClient::TakeId() {
  if (!Shared()) {
    if (m_broken) throw EndedEarlier();
    return m_nextId++;
  }
  const std::lock_guard guard(m_lock);
  if (m_broken) throw EndedEarlier(m_stalled);
  const std::uint32_t id = m_nextId++;
  m_askedBy[id] = std::this_thread::get_id();
  return id;
}

std::uint32_t SftpClient::Request(std::uint8_t type, std::string_view body) {
  const std::uint32_t id = TakeId();
  thread_local std::string out;
  out.clear();
  PutU32(out, static_cast<std::uint32_t>(body.size() + 5));
  out.push_back(static_cast<char>(type));
  PutU32(out, id);
  out.append(body);
  SendBytes(out);
  return id;
}

void SftpClient::SendBytes(std::string_view bytes) {
  if (Shared()) {
    SendShared(bytes);
    return;
  }
  try {
    m_transport.Send(bytes);
  } catch (...) {
    m_broken = true;
    throw;
  }
}

void SftpClient::SendShared(std::string_view bytes) {
  std::unique_lock lock(m_lock);
  if (m_broken) throw EndedEarlier(m_stalled);
  if (m_streamBusy) {
    m_queued.append(bytes);
    return;
  }
  m_queued.append(bytes);
  m_streamBusy = true;
  ReleaseStream(lock);
}

void SftpClient::ReleaseStream(std::unique_lock<std::mutex>& lock) {
  while (!m_queued.empty() && !m_broken) {
    const std::string out = std::exchange(m_queued, {});
    lock.unlock();
    try {
      m_transport.Send(out);
    } catch (...) {
      lock.lock();
      m_broken = true;
      m_streamBusy = false;
      m_turn.notify_all();
      throw;
    }
    lock.lock();
  }
  m_streamBusy = false;
  m_turn.notify_all();
}

SftpClient::Packet SftpClient::Next() { return Shared() ? NextShared() : NextAlone(); }

SftpClient::Packet SftpClient::NextAlone() {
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

void SftpClient::ReadSlice(std::vector<Arrived>& arrived, Clock::time_point since) {
  auto parse = [&] {
    while (m_filled - m_taken >= 4) {
      const std::uint32_t length =
          Fields(std::string_view(m_in.data() + m_taken, 4), m_broken).U32();
      if (length < 5 || length > kMaxPacket) {
        Fault("it sent a packet of " + std::to_string(length) + " bytes (from 5 to " +
              std::to_string(kMaxPacket) + " are taken)");
      }
      if (m_filled - m_taken < 4 + std::size_t{length}) return;
      const char* start = m_in.data() + m_taken + 4;
      m_taken += 4 + std::size_t{length};
      arrived.push_back(
          {Fields(std::string_view(start + 1, 4), m_broken).U32(), std::string(start, length)});
    }
  };
  parse();
  if (!arrived.empty()) return;
  if (m_taken > 0) {
    std::memmove(m_in.data(), m_in.data() + m_taken, m_filled - m_taken);
    m_filled -= m_taken;
    m_taken = 0;
  }
  std::size_t need = 256 * 1024;
  if (m_filled >= 4) {
    need = std::max<std::size_t>(
        need, 4 + std::size_t{Fields(std::string_view(m_in.data(), 4), m_broken).U32()});
  }
  if (m_in.size() < need) m_in.resize(need);
  m_filled +=
      m_transport.ReceiveWithin(m_in.data() + m_filled, m_in.size() - m_filled, kSlice, since);
  parse();
}

SftpClient::Packet SftpClient::NextShared() {
  thread_local std::string held;  // the packet returned, until this thread asks for the next
  const std::thread::id me = std::this_thread::get_id();
  std::unique_lock lock(m_lock);
  const Clock::time_point waiting = Clock::now();
  for (;;) {
    if (const auto box = m_inboxes.find(me); box != m_inboxes.end() && !box->second.empty()) {
      held = std::move(box->second.front().bytes);
      box->second.pop_front();
      Packet p;
      p.type = static_cast<std::uint8_t>(held[0]);
      p.id = Fields(std::string_view(held.data() + 1, 4), m_broken).U32();
      p.body = std::string_view(held.data() + 5, held.size() - 5);
      return p;
    }
    if (m_broken) throw EndedEarlier(m_stalled);
    if (m_streamBusy) {
      m_turn.wait(lock);
      continue;
    }
    // This thread reads for all: first what the others asked, then one slice of replies.
    m_streamBusy = true;
    const std::string out = std::exchange(m_queued, {});
    const Clock::time_point since = std::max(waiting, m_lastHeard);
    lock.unlock();
    std::vector<Arrived> arrived;
    std::exception_ptr failure;
    bool stopped = false;
    try {
      if (!out.empty()) m_transport.Send(out);
      ReadSlice(arrived, since);
    } catch (const RunStopped&) {
      failure = std::current_exception();
      stopped = true;
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (!arrived.empty()) m_lastHeard = Clock::now();
    for (Arrived& a : arrived) {
      if (a.bytes[0] == static_cast<char>(kVersion)) {
        failure = std::make_exception_ptr(Broken("it sent a second VERSION"));
        break;
      }
      if (m_abandoned.erase(a.id) > 0) continue;
      const auto asker = m_askedBy.find(a.id);
      if (asker == m_askedBy.end()) {
        failure = std::make_exception_ptr(Broken("it answered a request that was not made"));
        break;
      }
      m_inboxes[asker->second].push_back(std::move(a));
      m_askedBy.erase(asker);
    }
    // A stop leaves the stream whole (no packet was cut): the others may still use it, and send
    // what they queued as they next hold it.
    if (failure && !stopped) {
      try {
        std::rethrow_exception(failure);
      } catch (const RemoteError& e) {
        m_stalled = e.TimedOut();
      } catch (...) {
      }
      m_broken = true;
      m_queued.clear();
    }
    if (failure) {
      m_streamBusy = false;
      m_turn.notify_all();
      std::rethrow_exception(failure);
    }
    ReleaseStream(lock);
  }
}

SftpClient::Packet SftpClient::Await(std::uint32_t id) {
  Packet p = Next();
  if (p.id != id) Fault("it answered a request that was not made");
  return p;
}

void SftpClient::Abandon(const std::vector<std::uint32_t>& ids) {
  if (!Shared()) {
    m_abandoned.insert(ids.begin(), ids.end());
    return;
  }
  // A reply that came already waits in this thread's inbox, and is dropped from there.
  const std::lock_guard guard(m_lock);
  std::deque<Arrived>* box = nullptr;
  if (const auto it = m_inboxes.find(std::this_thread::get_id()); it != m_inboxes.end()) {
    box = &it->second;
  }
  for (const std::uint32_t id : ids) {
    if (m_askedBy.erase(id) > 0) {
      m_abandoned.insert(id);
    } else if (box != nullptr) {
      std::erase_if(*box, [id](const Arrived& a) { return a.id == id; });
    }
  }
}

// Returns only on a status of success. Callers that wanted another kind of reply therefore follow
// it with Fault: a refusal throws here, while an "OK" in place of the data reaches the Fault and
// breaks the session.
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
  // The type is tested first, so a status of success that got past ExpectOk faults here without
  // its code being read as a count of names.
  if (reply.type != kName || fields.U32() != 1) Fault(std::string(what) + " gave no single name");
  return std::string(fields.String());
}

std::string SftpClient::RealPath(const std::string& path) {
  return OneName(kRealPath, path, "REALPATH");
}

SftpAttributes SftpClient::AttributesOf(std::uint8_t type, const std::string& path,
                                        const char* what) {
  std::string body;
  PutString(body, path);
  const Packet reply = Await(Request(type, body));
  if (reply.type != kAttrs) {
    ExpectOk(reply, what);
    Fault(std::string(what) + " gave no attributes");
  }
  Fields fields(reply.body, m_broken);
  return fields.Attributes();
}

SftpAttributes SftpClient::Stat(const std::string& path) {
  return AttributesOf(kStat, path, "STAT");
}

SftpAttributes SftpClient::LinkStat(const std::string& path) {
  return AttributesOf(kLinkStat, path, "STAT");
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

void SftpClient::MakeFolders(const std::vector<std::string>& paths, std::uint32_t mode) {
  SftpAttributes a;
  a.permissions = mode;
  std::vector<std::uint32_t> asked;
  try {
    for (const std::string& path : paths) {
      std::string body;
      PutString(body, path);
      PutAttributes(body, a);
      asked.push_back(Request(kMakeDir, body));
    }
    // The server answers each in its time; those it refused are left for the uploads to tell.
    std::set<std::uint32_t> waiting(asked.begin(), asked.end());
    while (!waiting.empty()) {
      const Packet reply = Next();
      if (waiting.erase(reply.id) == 0) Fault("it answered a request that was not made");
      try {
        ExpectOk(reply, "MKDIR");
      } catch (const SftpRefusal&) {
      }
    }
  } catch (...) {
    Abandon(asked);
    throw;
  }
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
  // This local name hides the packet type kName inside the function.
  static constexpr std::string_view kName = "statvfs@openssh.com";
  if (!HasExtension(kName)) {
    // Nothing is sent in this case, and callers meet the same exception type as for a refusal by
    // the server.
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

// Serves both OPEN and OPENDIR. The handle is copied out because the packet's body is overwritten
// by later reads, while the handle is needed until the close.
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
  // The mode matters only for a file that may be created, so other opens send no permissions.
  if (flags & kOpenCreate) a.permissions = mode;
  PutAttributes(body, a);
  return Handle(Await(Request(kOpen, body)));
}

void SftpClient::CloseHandle(const std::string& handle) {
  std::string body;
  PutString(body, handle);
  ExpectOk(Await(Request(kClose, body)), "CLOSE");
}

// Called from catch blocks that rethrow.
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
  // A few READDIRs are kept under way, so that a folder's names and the end of them come in one
  // round trip. The replies are taken in the order asked; one that comes early waits.
  constexpr std::size_t kAhead = 4;
  std::deque<std::uint32_t> asked;
  std::map<std::uint32_t, std::string> early;
  std::string kept;  // the reply being read, where it came early
  std::size_t bytes = 0;
  try {
    for (;;) {
      while (asked.size() < kAhead) {
        body.clear();
        PutString(body, handle);
        asked.push_back(Request(kReadDir, body));
      }
      Packet reply;
      if (const auto it = early.find(asked.front()); it != early.end()) {
        kept = std::move(it->second);
        early.erase(it);
        reply.type = static_cast<std::uint8_t>(kept[0]);
        reply.id = asked.front();
        reply.body = std::string_view(kept).substr(1);
      } else {
        reply = Next();
        if (reply.id != asked.front()) {
          if (std::find(asked.begin(), asked.end(), reply.id) == asked.end()) {
            Fault("it answered a request that was not made");
          }
          early[reply.id] = static_cast<char>(reply.type) + std::string(reply.body);
          continue;
        }
      }
      asked.pop_front();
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
    std::vector<std::uint32_t> unanswered;
    for (const std::uint32_t id : asked) {
      if (!early.contains(id)) unanswered.push_back(id);
    }
    Abandon(unanswered);
    CloseAfterFailure(handle);
    throw;
  }
  // Every name has arrived: the READDIRs asked past the end, and the close of the folder's
  // handle, change nothing, and their replies are passed over when they come.
  std::vector<std::uint32_t> unanswered;
  for (const std::uint32_t id : asked) {
    if (!early.contains(id)) unanswered.push_back(id);
  }
  body.clear();
  PutString(body, handle);
  unanswered.push_back(Request(kClose, body));
  Abandon(unanswered);
}
