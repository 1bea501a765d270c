// The standalone program that the EXE builder makes from a script: the editor writes the
// script's lines, the script's path and the runner's path into a copy of this program. When run,
// it writes the lines to a private temporary script beside the original (so that includes
// resolve as they would there), runs the runner on it with its own arguments and a log beside
// itself, removes the temporary script and exits with the runner's exit code.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "std/StubSlots.h"

extern char** environ;

namespace {

struct StandaloneSlots {
  char lead[kSoloSlotStart + 1];
  char script[kSoloPathRoom];
  char runner[kSoloPathRoom];
  char lines[kSoloLineSlots][kSoloLineRoom];
};

constexpr StandaloneSlots MakeSlots() {
  StandaloneSlots slots{};
  for (auto& line : slots.lines) {
    line[0] = 'Z';
    line[1] = 'S';
    line[2] = 'T';
    line[3] = 1;
  }
  const char script[] = {'Z', 'X', 'P', 'a', 't', 'h'};
  const char runner[] = {'Z', 'R', 'P', 'a', 't', 'h'};
  for (std::size_t i = 0; i < sizeof script; ++i) {
    slots.script[i] = script[i];
    slots.runner[i] = runner[i];
  }
  return slots;
}

}  // namespace

// Its own section keeps the object whole and behind the program's code and constants. It is
// written in the file, not at run time, so it must never be taken for a constant.
extern "C" {
__attribute__((used, section("vxslots"))) StandaloneSlots vx_standalone_slots = MakeSlots();
}

namespace {

// The bytes of a slot up to its first NUL, or the whole room.
std::string SlotText(const char* slot, std::size_t room) {
  asm volatile("" : : "r"(slot) : "memory");  // read the bytes as the file holds them
  return std::string(slot, strnlen(slot, room));
}

// A path slot's value without its double quotes; empty when the slot was never filled.
std::string SlotPath(const char* slot) {
  const std::string value = SlotText(slot, kSoloPathRoom);
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  return value.substr(1, value.size() - 2);
}

bool IsUnfilled(const char* slot) {
  asm volatile("" : : "r"(slot) : "memory");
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

// The program's own file, for the log beside it.
std::string OwnPath(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0;
}

// Where the temporary script goes: the original script's folder when it is one, else the
// temporary folder.
std::string ScriptFolder(const std::string& script) {
  struct stat st {};
  const std::string folder = FolderOf(script);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ::access(folder.c_str(), W_OK) == 0) {
    return folder;
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// Writes the embedded lines, CR LF after each, to a new private file; its path, or empty.
std::string WriteTemporaryScript(const std::string& script) {
  std::string name = ScriptFolder(script) + "/." + BaseName(script) + ".XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = ::mkstemp(path.data());  // created exclusively, mode 0600
  if (fd < 0) return {};
  std::string text;
  for (std::size_t i = 1; i < kSoloLineSlots && !IsUnfilled(vx_standalone_slots.lines[i]); ++i) {
    text += SlotText(vx_standalone_slots.lines[i], kSoloLineRoom);
    text += "\r\n";
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(path.data());
    return {};
  }
  return path.data();
}

std::string LogPath(const std::string& own) {
  const std::string base = BaseName(own);
  const std::size_t dot = base.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  return FolderOf(own) + "/" + stem + ".History.Txt";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string script = SlotPath(vx_standalone_slots.script);
  const std::string runner = SlotPath(vx_standalone_slots.runner);
  if (script.empty() || runner.empty()) {
    std::fprintf(stderr, "%s: this program names no %s; build it again from the editor\n", argv[0],
                 script.empty() ? "script" : "runner");
    return 2;
  }
  const std::string temporary = WriteTemporaryScript(script);
  if (temporary.empty()) {
    std::fprintf(stderr, "%s: cannot write the script beside %s: %s\n", argv[0], script.c_str(),
                 std::strerror(errno));
    return 4;
  }
  const std::string log = LogPath(OwnPath(argv[0]));
  std::vector<char*> arguments = {const_cast<char*>(runner.c_str()), const_cast<char*>("--log"),
                                  const_cast<char*>(log.c_str()),
                                  const_cast<char*>(temporary.c_str())};
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, runner.c_str(), nullptr, nullptr, arguments.data(), environ);
  int status = 0;
  if (spawned == 0) {
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::unlink(temporary.c_str());
  if (spawned != 0) {
    std::fprintf(stderr, "%s: cannot start the runner %s: %s\n", argv[0], runner.c_str(),
                 std::strerror(spawned));
    return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
