// The standalone program that the EXE builder makes from a script: the editor writes the
// script's lines, the script's path and the runner's path into the slot block behind a copy of
// this program (see std/StubSlots.h). When run, it reads its block from its own file, hands the
// lines to the runner through an anonymous memory file (nothing is ever written to disk, so
// nothing is left behind whatever ends the program), runs the runner with its own arguments and a
// log beside itself, passes SIGINT, SIGTERM and SIGHUP on to it, and exits with its exit code.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "std/StubSlots.h"
#include "stubs/StubNotice.h"

namespace {

constexpr int kExitStopped = 5;  // the runner's code for a run stopped by a signal

volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_child = 0;

// Passes a stop signal on to the runner, which stops cleanly; the program waits for it.
void PassOn(int signal) {
  g_signal = signal;
  if (g_child > 0) ::kill(static_cast<pid_t>(g_child), signal);
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &PassOn;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

// Reads `count` bytes at `offset`; false when the file has fewer.
bool ReadAt(int fd, char* to, std::size_t count, std::size_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The slot block of the program's own file; empty when the file was cut short or is no built
// program.
std::vector<char> ReadSlotBlock() {
  const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<char> block;
  struct stat st {};
  char footer[kSoloFooterSize];
  if (::fstat(fd, &st) == 0 && static_cast<std::size_t>(st.st_size) > kSoloFooterSize &&
      ReadAt(fd, footer, sizeof footer, static_cast<std::size_t>(st.st_size) - kSoloFooterSize) &&
      std::memcmp(footer, kSoloFooterMagic, sizeof kSoloFooterMagic) == 0) {
    std::uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) {
      offset = offset << 8 | static_cast<unsigned char>(footer[sizeof kSoloFooterMagic + i]);
    }
    if (offset + kSoloBlockSize + kSoloFooterSize == static_cast<std::uint64_t>(st.st_size)) {
      block.resize(kSoloBlockSize);
      if (!ReadAt(fd, block.data(), block.size(), offset)) block.clear();
    }
  }
  ::close(fd);
  return block;
}

// The bytes of a slot up to its first NUL, or the whole room.
std::string SlotText(const char* slot, std::size_t room) {
  return std::string(slot, strnlen(slot, room));
}

// A path slot's value without its double quotes; empty when the slot was never filled.
std::string SlotPath(const char* slot) {
  const std::string value = SlotText(slot, kSoloPathRoom);
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  return value.substr(1, value.size() - 2);
}

bool IsUnfilled(const char* slot) {
  return slot[0] == 'Z' && slot[1] == 'S' && slot[2] == 'T' && slot[3] == 1;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program's own file, for the log beside it and the name the run goes by.
std::string OwnPath(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The embedded lines, CR LF after each, in an anonymous memory file that the runner inherits;
// its descriptor, or -1.
int WriteScript(const std::vector<char>& block) {
  const int fd = ::memfd_create("vxsolo-script", 0);
  if (fd < 0) return -1;
  std::string text;
  const char* lines = block.data() + 2 * kSoloPathRoom;
  for (std::size_t i = 1; i < kSoloLineSlots && !IsUnfilled(lines + i * kSoloLineRoom); ++i) {
    text += SlotText(lines + i * kSoloLineRoom, kSoloLineRoom);
    text += "\r\n";
  }
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return fd;
}

std::string LogPath(const std::string& own) {
  const std::string base = BaseName(own);
  const std::size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  return FolderOf(own) + "/" + stem + ".History.Txt";
}

}  // namespace

int main(int argc, char** argv) {
  // The script's lines carry its passwords, scrambled but not secret: no core dump of them. The
  // runner, dumpable again after exec, says the same for itself.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  CatchStopSignals();
  const std::vector<char> block = ReadSlotBlock();
  if (block.empty()) {
    std::fprintf(stderr,
                 "%s: this program file is damaged or incomplete (it was cut short while being "
                 "copied?); build it again from the editor\n",
                 argv[0]);
    return kSoloDamagedExit;
  }
  const std::string script = SlotPath(block.data());
  const std::string runner = SlotPath(block.data() + kSoloPathRoom);
  if (script.empty() || runner.empty()) {
    std::fprintf(stderr, "%s: this program names no %s; build it again from the editor\n", argv[0],
                 script.empty() ? "script" : "runner");
    return 2;
  }
  const int scriptFd = WriteScript(block);
  if (scriptFd < 0) {
    std::fprintf(stderr, "%s: cannot hand the script to the runner: %s\n", argv[0],
                 std::strerror(errno));
    return 4;
  }
  const std::string own = OwnPath(argv[0]);
  const std::string log = LogPath(own);
  // The run works where the script was written, so that its relative paths and includes mean
  // what they meant there; where that folder is gone, beside the program.
  const std::string folder = IsFolder(FolderOf(script)) ? FolderOf(script) : FolderOf(own);
  const std::string lines = "/proc/self/fd/" + std::to_string(scriptFd);
  // Nobody may be watching: the run's end shows as a notification too.
  std::vector<const char*> arguments = {runner.c_str(), "--notify",     "--log",
                                        log.c_str(),    "--as",         own.c_str(),
                                        "--folder",     folder.c_str(), lines.c_str()};
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);

  int failed[2];  // the child reports a failed exec through this pipe
  if (::pipe2(failed, O_CLOEXEC) != 0) return 4;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The runner stops cleanly when the program is killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(kExitStopped);
    ::execv(runner.c_str(), const_cast<char* const*>(arguments.data()));
    const int error = errno;
    (void)!::write(failed[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(failed[1]);
  if (pid < 0) {
    std::fprintf(stderr, "%s: cannot start the runner %s: %s\n", argv[0], runner.c_str(),
                 std::strerror(errno));
    return 127;
  }
  g_child = pid;
  if (g_signal != 0) ::kill(pid, g_signal);  // a stop that came before the runner was there
  int error = 0;
  ssize_t got = 0;
  while ((got = ::read(failed[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(failed[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(scriptFd);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ReportRunnerNotStarted(argv[0], runner, std::strerror(error), BaseName(own),
                           "The program needs Vornex installed at that place; install it there, "
                           "or build the program again from the editor.",
                           "The program needs Vornex installed at that place.");
    return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
