#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runner/SftpWire.h"

// The byte stream an SFTP client talks over (an SSH channel's "sftp" subsystem).
class SftpTransport {
 public:
  virtual ~SftpTransport() = default;
  // Sends all of `bytes`; throws RemoteError when the connection fails.
  virtual void Send(std::string_view bytes) = 0;
  // Waits for at least one byte and returns how many were put in `data` (at most `room`); throws
  // RemoteError when the connection ends or stalls, and RunStopped when a stop is asked for.
  virtual std::size_t Receive(char* data, std::size_t room) = 0;
  // Waits at most about `slice` for bytes and returns how many came, 0 for none; throws as
  // Receive does, its TIMEOUT counted from `since` (when the wait for the server began).
  virtual std::size_t ReceiveWithin(char* data, std::size_t room, std::chrono::milliseconds slice,
                                    std::chrono::steady_clock::time_point since) {
    static_cast<void>(slice);
    static_cast<void>(since);
    return Receive(data, room);
  }
};

// A request the server answered with a status other than success: the status code and the
// server's message (or the code's name when the message is empty).
class SftpRefusal : public std::runtime_error {
 public:
  SftpRefusal(std::uint32_t code, const std::string& message)
      : std::runtime_error(message), m_code(code) {}
  std::uint32_t Code() const { return m_code; }
  bool NoSuchFile() const { return m_code == 2; }

 private:
  std::uint32_t m_code;
};

// An SFTP version 3 client, as OpenSSH's server speaks it. Reads and writes of file bytes keep
// many requests under way at once, so a transfer is not held to one round trip per block.
// Everything the server sends is checked: a packet larger than the bound, a reply to no request
// or of the wrong kind, or a field running past its packet ends the session with RemoteError;
// a refusal throws SftpRefusal and the session goes on.
//
// Shared (Share), several threads use one client at once, each with operations of its own: the
// requests of all go out on the one stream, and each reply goes to the thread that asked. So the
// files of a tree keep their round trips under way together. While a thread waits, it reads for
// every thread, in short slices, sending between them what the others asked meanwhile.
class SftpClient {
 public:
  // The largest packet taken from the server; a larger one is refused unread.
  static constexpr std::uint32_t kMaxPacket = 1u << 20;
  // The size of each read or write request, and how many are kept under way.
  static constexpr std::uint32_t kBlock = 64 * 1024;
  static constexpr std::size_t kInFlight = 64;

  // Greets the server (INIT, VERSION); throws RemoteError when it speaks no SFTP version 3.
  explicit SftpClient(SftpTransport& transport);

  // Whether the server announced an extension ("statvfs@openssh.com").
  bool HasExtension(std::string_view name) const;

  // One more thread may use the client at once, until the matching Unshare. Called only while no
  // operation is under way on it.
  void Share();
  void Unshare();
  // An operation of the calling thread begins, or ends: at its end, as after a failure, replies
  // still to come to it are passed over when they arrive.
  void BeginOperation();
  void EndOperation();

  std::string RealPath(const std::string& path);
  SftpAttributes Stat(const std::string& path);      // a link as what it points to
  SftpAttributes LinkStat(const std::string& path);  // a link as itself
  std::string ReadLink(const std::string& path);
  void SetStat(const std::string& path, const SftpAttributes& attributes);
  void MakeFolder(const std::string& path, std::uint32_t mode);
  // Sends a MKDIR for each path, then reads their replies; a refusal is passed over.
  void MakeFolders(const std::vector<std::string>& paths, std::uint32_t mode);
  void RemoveFolder(const std::string& path);
  void Remove(const std::string& path);
  // Replaces an existing `to` where the server has posix-rename@openssh.com; refused by the
  // server otherwise.
  void Rename(const std::string& from, const std::string& to);
  // A link at `link` that points to `target`.
  void Symlink(const std::string& target, const std::string& link);
  // The free and total space of the file system holding `path`, as "statvfs@openssh.com"
  // reports it, in a line for the log.
  std::string StatVfs(const std::string& path);

  // Calls `entry` for each entry of a folder, in the server's order ("." and ".." included, as
  // the server sends them). Throws RemoteError when the names come to more than `maxBytes`. The
  // folder's handle is closed without waiting for the reply.
  void List(const std::string& path, std::size_t maxBytes,
            const std::function<void(const std::string&, const SftpAttributes&)>& entry);

  // Passes the file's bytes from `offset` on to `write`, in order. `size`, where the caller knows
  // it, shapes the requests so that one ends where the file does: a reply of all it asked for
  // and the end of the file behind it tell the end, with no request asked again after a short
  // read (a file of a different size is read whole all the same). The handle is closed without
  // waiting for the reply: a small file costs its open and one round trip.
  void ReadFile(const std::string& path, std::uint64_t offset,
                const std::function<void(const char*, std::size_t)>& write,
                std::optional<std::uint64_t> size = std::nullopt);
  // Writes the bytes `read` gives (it returns 0 at the end) to the file, which is created with
  // `mode` when missing; `append` keeps what the file holds and adds to its end, otherwise the
  // file is emptied first. With `last`, those attributes are set on the file once its bytes are
  // written (a refusal passed over). The setting and the close are sent behind the last write,
  // without waiting for the writes' replies: a small file costs two round trips, its open and
  // the rest.
  void WriteFile(const std::string& path, bool append, std::uint32_t mode,
                 const std::function<std::size_t(char*, std::size_t)>& read,
                 const SftpAttributes* last = nullptr);

 private:
  struct Packet {
    std::uint8_t type = 0;
    std::uint32_t id = 0;
    std::string_view body;  // after the id; valid until the next packet is read
  };

  // A received packet kept for the thread whose request it answers.
  struct Arrived {
    std::uint32_t id;
    std::string bytes;  // the type, the id and the body
  };
  using Clock = std::chrono::steady_clock;

  bool Shared() const { return m_sharers.load(std::memory_order_relaxed) > 0; }
  // How many reads or writes of one file are kept under way: fewer while other operations are
  // under way on the shared client, so that all of theirs together stay near kInFlight.
  std::size_t Window() const;
  // The id of a new request, its reply to go to the calling thread.
  std::uint32_t TakeId();
  std::uint32_t Request(std::uint8_t type, std::string_view body);
  // The next packet of the stream (of those answering the calling thread, while shared), replies
  // to abandoned requests skipped.
  Packet Next();
  Packet NextAlone();
  Packet NextShared();
  // Reads, while shared and holding the stream, what the server sends in one slice: the packets
  // complete in `arrived`.
  void ReadSlice(std::vector<Arrived>& arrived, Clock::time_point since);
  // Sends, while shared, `bytes` behind those queued, or queues them for the thread that holds
  // the stream.
  void SendShared(std::string_view bytes);
  // Sends what was queued while the stream was held, then lets it go; `lock` holds m_lock.
  void ReleaseStream(std::unique_lock<std::mutex>& lock);
  // The reply to `id`, which must be the only request under way.
  Packet Await(std::uint32_t id);
  // Throws SftpRefusal unless `reply` is a status of success.
  void ExpectOk(const Packet& reply, const char* what);
  std::string OpenHandle(const std::string& path, std::uint32_t flags, std::uint32_t mode);
  std::string Handle(const Packet& reply);
  void CloseHandle(const std::string& handle);
  // Closes a handle whose transfer failed, unless the session is broken; a failure of the close
  // itself is passed over for the one that ended the transfer.
  void CloseAfterFailure(const std::string& handle);
  // Remembers that the replies to `ids` will be skipped, after a transfer failed midway.
  void Abandon(const std::vector<std::uint32_t>& ids);
  // A request with one path and a status for its reply.
  void PathRequest(std::uint8_t type, const std::string& path, std::string_view rest = {});
  // `what`: the request as failures name it.
  SftpAttributes AttributesOf(std::uint8_t type, const std::string& path, const char* what);
  // The one name that REALPATH or READLINK (`what`) gives for `path`.
  std::string OneName(std::uint8_t type, const std::string& path, const char* what);

  // Throws the error of a server that broke the protocol, which leaves the session broken.
  [[noreturn]] void Fault(const std::string& what);
  // Sends bytes; a failure leaves the session broken.
  void SendBytes(std::string_view bytes);

  SftpTransport& m_transport;
  std::uint32_t m_nextId = 1;
  std::vector<std::string> m_extensions;
  std::set<std::uint32_t> m_abandoned;
  std::vector<char> m_in;  // bytes received: m_taken of them used, m_filled in all
  std::size_t m_filled = 0;
  std::size_t m_taken = 0;
  // The stream failed or lost its order, so nothing more is asked of it.
  std::atomic<bool> m_broken{false};

  // While shared: m_lock guards what follows, m_nextId and m_abandoned; the stream itself (the
  // transport and m_in) is used by the one thread that set m_streamBusy.
  std::atomic<int> m_sharers{0};
  std::atomic<int> m_operations{0};  // under way, of all threads
  std::mutex m_lock;
  std::condition_variable m_turn;
  bool m_streamBusy = false;
  bool m_stalled = false;  // the stream broke as the server stopped answering
  std::string m_queued;    // requests sent while another thread held the stream
  std::unordered_map<std::uint32_t, std::thread::id> m_askedBy;  // requests under way
  std::map<std::thread::id, std::deque<Arrived>> m_inboxes;
  Clock::time_point m_lastHeard;  // when the server last sent anything
};
