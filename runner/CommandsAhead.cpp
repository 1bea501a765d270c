#include "runner/CommandsAhead.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "runner/RemoteSession.h"
#include "runner/StopSignal.h"

namespace {

// The most a reply may hold: a reply to these commands is a line or a few.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;
// Waits are cut in slices of this, to notice a stop.
constexpr std::chrono::milliseconds kSlice(100);

RemoteError Broken(const std::string& why) {
  return RemoteError(RemoteError::Kind::Other, "the control connection " + why, true);
}

// Waits until `socket` is ready for `events`, in slices; throws when `timeout` passes.
void WaitFor(int socket, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    ThrowIfStopped();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      throw RemoteError(RemoteError::Kind::Other, "the server did not answer in time", true, true);
    }
    pollfd p{socket, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) throw Broken("failed while waiting for the server");
  }
}

bool StartsWithCode(const std::string& line) {
  return line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
         std::isdigit(static_cast<unsigned char>(line[1])) &&
         std::isdigit(static_cast<unsigned char>(line[2]));
}

}  // namespace

std::vector<std::string> SendCommandsAhead(int socket, const std::vector<std::string>& commands,
                                           std::chrono::milliseconds timeout) {
  std::string out;
  for (const std::string& command : commands) {
    RequireOneLine(command, "the command \"" + command + "\"");
    out += command + "\r\n";
  }
  // What waits on an idle connection answers no command of these (a server's notice that it
  // closes, or a reply more than asked for): read as theirs, it would put each reply with the
  // command before.
  pollfd waiting{socket, POLLIN, 0};
  if (::poll(&waiting, 1, 0) != 0) throw Broken("holds a reply that no command asked for");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (std::size_t sent = 0; sent < out.size();) {
    WaitFor(socket, POLLOUT, deadline);
    const ssize_t n = ::send(socket, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) throw Broken("was closed");
    sent += static_cast<std::size_t>(n);
  }
  // Replies line by line: a reply is one line "ddd text", or "ddd-text" and more lines up to one
  // that begins with the same "ddd ".
  std::vector<std::string> finals;
  std::string pending;  // received, not yet a whole line
  std::string opened;   // the code of the multi-line reply under way, "" between replies
  std::size_t replyBytes = 0;
  char buffer[4096];
  while (finals.size() < commands.size()) {
    const std::size_t nl = pending.find('\n');
    if (nl == std::string::npos) {
      if (replyBytes + pending.size() > kMaxReplyBytes) throw Broken("sent an overlong reply");
      WaitFor(socket, POLLIN, deadline);
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) throw Broken("was closed by the server");
      pending.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    std::string line = pending.substr(0, nl);
    pending.erase(0, nl + 1);
    replyBytes += line.size() + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (opened.empty()) {
      if (!StartsWithCode(line)) throw Broken("sent something that is no reply");
      // A preliminary reply (1xx) is for a command that opens a transfer: the completion after
      // it would be read as the next command's reply.
      if (line[0] == '1') throw Broken("sent a preliminary reply to a command without a transfer");
      if (line.size() > 3 && line[3] == '-') {
        opened = line.substr(0, 3);
        continue;
      }
    } else if (line.size() < 4 || line.compare(0, 3, opened) != 0 || line[3] != ' ') {
      if (replyBytes > kMaxReplyBytes) throw Broken("sent an overlong reply");
      continue;  // a line within a multi-line reply
    }
    opened.clear();
    replyBytes = 0;
    finals.push_back(std::move(line));
  }
  // Anything beyond the replies asked for would be read by libcurl as the next one's.
  if (!pending.empty()) throw Broken("sent more replies than commands");
  return finals;
}
