#include "runner/ChildProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "runner/StopSignal.h"

extern char** environ;

namespace {

// A longer line of a program's output is passed on in pieces of this size.
constexpr std::size_t kLongestLine = 4096;
// How long a wait looks before it looks at the run's stop again (a signal ends it at once).
constexpr int kSliceMs = 100;
// At most this many reads of its output at a time, so that a program that floods it cannot keep
// a stop from being seen.
constexpr int kReadsAtOnce = 256;

// What posix_spawn is given, released however the start goes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Whether a process of the group still runs. One that has ended but was not reaped yet does not
// count: its parent may be gone, and not every system's first process reaps what it inherits.
bool GroupRuns(pid_t group) {
  if (::kill(-group, 0) != 0) return false;
  std::error_code ec;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = ::open((e.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) continue;
    buffer[n] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold anything, the last ')' ends it.
    const char* end = std::strrchr(buffer, ')');
    char state = 0;
    long parent = 0;
    long pgrp = 0;
    if (end != nullptr && std::sscanf(end + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
        pgrp == group && state != 'Z' && state != 'X') {
      return true;
    }
  }
  return false;
}

}  // namespace

ChildProgram::ChildProgram(std::vector<std::string> argv, const std::string& folder, Stream out,
                           Stream err, bool foreground) {
  int pipeFds[2] = {-1, -1};
  if ((out == Stream::Captured || err == Stream::Captured) && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
  }
  SpawnSetup setup;
  posix_spawn_file_actions_t* actions = &setup.actions;
  const auto route = [&](Stream stream, int fd) {
    switch (stream) {
      case Stream::Inherited:
        break;
      case Stream::ToError:
        posix_spawn_file_actions_adddup2(actions, STDERR_FILENO, fd);
        break;
      case Stream::Captured:
        posix_spawn_file_actions_adddup2(actions, pipeFds[1], fd);
        break;
      case Stream::Discarded:
        posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
        break;
    }
  };
  // Standard output first: it may take standard error's place before that one changes.
  route(out, STDOUT_FILENO);
  route(err, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(actions, folder.c_str());
  // Whatever the runner holds open, or was itself given, the program gets 0, 1 and 2 alone.
  posix_spawn_file_actions_addclosefrom_np(actions, 3);
  posix_spawnattr_t* attributes = &setup.attributes;
  posix_spawnattr_setflags(attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(attributes, 0);
  // The runner ignores SIGPIPE (a closed console must not end it); the program must not.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes, &none);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  const int error = posix_spawnp(&m_pid, args[0], actions, attributes, args.data(), environ);
  CloseFd(pipeFds[1]);
  if (error != 0) {
    CloseFd(pipeFds[0]);
    m_pid = -1;
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
  m_output = pipeFds[0];
  if (m_output >= 0) ::fcntl(m_output, F_SETFL, O_NONBLOCK);
  // (By the system call: glibc 2.36 declares pidfd_open without C linkage.) -1 on an old kernel:
  // the wait then looks in slices.
  m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
  // A program started from a terminal reads and is stopped from it as it would be from a shell:
  // its group has the terminal while the run waits for it.
  if (foreground && ::isatty(STDIN_FILENO) != 0 && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp() &&
      ::tcsetpgrp(STDIN_FILENO, m_pid) == 0) {
    m_gaveTerminal = true;
    ::kill(-m_pid, SIGCONT);  // had it read before it had the terminal, it stopped
  }
}

ChildProgram::~ChildProgram() {
  TakeTerminal();
  CloseFd(m_output);
  CloseFd(m_pidFd);
}

int ChildProgram::Wait(const std::function<void(std::string_view)>& line) {
  const bool hadTerminal = m_gaveTerminal;
  while (!m_reaped) {
    const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
    if (done == m_pid || (done < 0 && errno == ECHILD)) {
      m_reaped = true;
      break;
    }
    if (const int signal = StopSignal(); signal != 0) {
      StopGroup(signal, line);
      ReadOutput(line, true);
      TakeTerminal();
      throw RunStopped{signal};
    }
    Pause(kSliceMs);
    ReadOutput(line, false);
  }
  ReadOutput(line, true);
  TakeTerminal();
  // Ctrl+C went to the program that had the terminal, not to the runner: it stops the run as it
  // would have otherwise.
  if (hadTerminal && WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGINT) {
    throw RunStopped{SIGINT};
  }
  return m_status;
}

void ChildProgram::Pause(int ms) {
  pollfd waits[2];
  nfds_t count = 0;
  if (m_pidFd >= 0 && !m_reaped) waits[count++] = pollfd{m_pidFd, POLLIN, 0};
  if (m_output >= 0) waits[count++] = pollfd{m_output, POLLIN, 0};
  ::poll(waits, count, ms);
}

void ChildProgram::ReadOutput(const std::function<void(std::string_view)>& line, bool last) {
  if (m_output < 0) return;
  const auto pass = [&](std::string_view text) {
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
  };
  char buffer[4096];
  for (int reads = 0; reads < kReadsAtOnce; ++reads) {
    const ssize_t n = ::read(m_output, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !last) return;
    if (n <= 0) break;  // its end, or all there is for now when it has ended
    m_partial.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t end; (end = m_partial.find('\n', start)) != std::string::npos;
         start = end + 1) {
      pass(std::string_view(m_partial).substr(start, end - start));
    }
    m_partial.erase(0, start);
    for (; m_partial.size() >= kLongestLine; m_partial.erase(0, kLongestLine)) {
      pass(std::string_view(m_partial).substr(0, kLongestLine));
    }
    if (reads + 1 == kReadsAtOnce && !last) return;
  }
  // The program has ended (a program it left running may hold the pipe; it is not waited for).
  if (!m_partial.empty()) pass(m_partial);
  m_partial.clear();
  CloseFd(m_output);
}

void ChildProgram::StopGroup(int signal, const std::function<void(std::string_view)>& line) {
  ::kill(-m_pid, signal);
  ::kill(-m_pid, SIGCONT);  // a stopped program takes the signal only once it goes on
  const auto deadline = std::chrono::steady_clock::now() + kGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
    // Done once no process of the group is left.
    if (m_reaped && !GroupRuns(m_pid)) return;
    Pause(20);
    ReadOutput(line, false);
  }
  ::kill(-m_pid, SIGKILL);
  while (!m_reaped) {
    if (::waitpid(m_pid, &m_status, 0) == m_pid || errno != EINTR) m_reaped = true;
  }
}

void ChildProgram::TakeTerminal() {
  if (!m_gaveTerminal) return;
  m_gaveTerminal = false;
  // From a background group, taking the terminal back would stop the runner (SIGTTOU).
  sigset_t block;
  sigset_t old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}
