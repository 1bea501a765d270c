// SftpClient's transfers of a file's bytes: many requests under way at once, in both directions.
#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <utility>

#include "runner/RemoteSession.h"
#include "runner/SftpClient.h"

using namespace sftp_wire;  // the packet types, flags and fields of the protocol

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
      while (!ended && pieces.size() < Window() && !(size && next > *size && !grew)) {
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
  // Every byte has arrived: whatever the close of a handle read from says changes nothing, and
  // its reply is passed over when it comes.
  body.clear();
  PutString(body, handle);
  Abandon({Request(kClose, body)});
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
      offset = AttributesOf(kHandleStat, handle, "FSTAT").size.value_or(0);
    }
    // Each request is built in place: the header, the handle, the offset, then the bytes read.
    std::string request;
    const std::size_t head = 4 + 1 + 4 + 4 + handle.size() + 8 + 4;
    request.resize(head + kBlock);
    bool atEnd = false;
    for (;;) {
      while (!atEnd && pending.size() < Window()) {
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
        const std::uint32_t id = TakeId();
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
