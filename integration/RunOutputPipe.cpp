#include "integration/RunOutputPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

void Signal(int eventFd) {
  const std::uint64_t one = 1;
  while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RunOutputPipe::RunOutputPipe(qsizetype keepLines, QObject* parent)
    : QObject(parent), m_keepLines(std::max<qsizetype>(keepLines, 1)) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  m_readEnd = ends[0];
  m_writeEnd = ends[1];
  // Room for a burst while the thread is not scheduled; the default when it cannot be had.
  ::fcntl(m_readEnd, F_SETPIPE_SZ, 1024 * 1024);
  m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  m_finish = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wake < 0 || m_finish < 0) {
    CloseFd(m_readEnd);
    CloseFd(m_writeEnd);
    CloseFd(m_wake);
    CloseFd(m_finish);
    return;
  }
  m_notifier = new QSocketNotifier(m_wake, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    std::uint64_t count = 0;
    if (::read(m_wake, &count, sizeof count) > 0) emit itemsArrived();
  });
}

RunOutputPipe::~RunOutputPipe() {
  if (m_thread.joinable()) {
    Signal(m_finish);
    m_thread.join();
  }
  CloseFd(m_readEnd);
  CloseFd(m_writeEnd);
  CloseFd(m_wake);
  CloseFd(m_finish);
}

void RunOutputPipe::Start() {
  if (m_readEnd < 0 || m_thread.joinable()) return;
  CloseFd(m_writeEnd);  // the child's copy is the only one: its end is the end of the output
  m_thread = std::thread([this] { Read(); });
}

void RunOutputPipe::Read() {
  RunOutputReader reader;
  QByteArray buffer(64 * 1024, Qt::Uninitialized);
  bool finishing = false;
  // The child has ended when the window asks to finish, so its output is in the pipe already; a
  // program it started may go on writing, and is not followed further than this.
  qsizetype finishingLeft = 4 * 1024 * 1024;
  for (;;) {
    if (!finishing) {
      pollfd waits[2] = {{m_readEnd, POLLIN, 0}, {m_finish, POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (waits[1].revents != 0) {
        // Only what the pipe holds now: nothing more is waited for.
        finishing = true;
        ::fcntl(m_readEnd, F_SETFL, ::fcntl(m_readEnd, F_GETFL) | O_NONBLOCK);
      } else if (waits[0].revents == 0) {
        continue;
      }
    }
    const ssize_t got = ::read(m_readEnd, buffer.data(), static_cast<size_t>(buffer.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the end of the output, or nothing more of it now
    if (finishing && (finishingLeft -= got) < 0) break;
    Deliver(reader.Feed(QByteArray::fromRawData(buffer.constData(), got)));
  }
  Deliver(reader.Finish());
}

void RunOutputPipe::Deliver(std::vector<RunOutputItem> items) {
  if (items.empty()) return;
  bool wasEmpty = false;
  {
    const std::lock_guard lock(m_mutex);
    if (m_discard) return;
    wasEmpty = m_items.empty();
    for (RunOutputItem& item : items) {
      m_lines += IsOutputLine(item) ? 1 : 0;
      m_items.push_back(std::move(item));
    }
    // Lines the window would not show anyway are dropped while they wait, oldest first; the
    // other items keep their places.
    if (m_lines > 2 * m_keepLines) {
      qsizetype drop = m_lines - m_keepLines;
      m_dropped += drop;
      m_lines -= drop;
      std::erase_if(m_items, [&drop](const RunOutputItem& item) {
        if (drop == 0 || !IsOutputLine(item)) return false;
        --drop;
        return true;
      });
    }
  }
  if (wasEmpty) Signal(m_wake);
}

std::vector<RunOutputItem> RunOutputPipe::Take(qsizetype& dropped) {
  const std::lock_guard lock(m_mutex);
  dropped = std::exchange(m_dropped, 0);
  m_lines = 0;
  return std::exchange(m_items, {});
}

void RunOutputPipe::Discard() {
  const std::lock_guard lock(m_mutex);
  m_discard = true;
  m_items.clear();
  m_lines = 0;
}

std::vector<RunOutputItem> RunOutputPipe::Finish(qsizetype& dropped) {
  if (m_thread.joinable()) {
    Signal(m_finish);
    m_thread.join();
  }
  return Take(dropped);
}
