// The launcher that a Send-To entry starts with the files the user chose. The editor writes two
// quoted paths into a copy of this program, the script's and the runner's; at run time the
// launcher reads them from its own memory and replaces itself with the runner on the script,
// handing on the files as they came, without a shell, and asking for a notification at the
// run's end.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "std/StubSlots.h"
#include "stubs/StubNotice.h"

namespace {

// The layout of the slots in the file: the lead keeps both markers behind the start offset, and
// nothing else in the object holds a marker's bytes.
struct LauncherSlots {
  char lead[kLauncherSlotStart + 1];
  char script[kLauncherSlotRoom];
  char runner[kLauncherSlotRoom];
};

}  // namespace

// Its own section keeps the object whole and behind the program's code and constants. It is
// written in the file, not at run time, so it must never be taken for a constant.
extern "C" {
__attribute__((used, section("vxslots"))) LauncherSlots vx_launcher_slots = {
    {}, {'Z', 'X', 'P', 'a', 't', 'h'}, {'Z', 'R', 'P', 'a', 't', 'h'}};
}

namespace {

// The path in a slot: the bytes up to the first NUL (or the whole room), without the double
// quotes around them. Empty when the slot was never filled: it still starts with its marker.
std::string SlotPath(const char* slot) {
  asm volatile("" : : "r"(slot) : "memory");  // read the bytes as the file holds them
  const std::size_t length = strnlen(slot, kLauncherSlotRoom);
  std::string value(slot, length);
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return {};
  return value.substr(1, value.size() - 2);
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string script = SlotPath(vx_launcher_slots.script);
  const std::string runner = SlotPath(vx_launcher_slots.runner);
  if (script.empty() || runner.empty()) {
    std::fprintf(stderr,
                 "%s: this launcher names no %s; add the script to the Send-To menu "
                 "again\n",
                 argv[0], script.empty() ? "script" : "runner");
    return 2;
  }
  std::vector<char*> arguments;
  arguments.push_back(const_cast<char*>(runner.c_str()));
  // Nobody watches a run that a file manager starts: its end shows as a notification.
  arguments.push_back(const_cast<char*>("--notify"));
  arguments.push_back(const_cast<char*>(script.c_str()));
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  ::execv(runner.c_str(), arguments.data());
  const std::string advice =
      "If Vornex was moved or removed, add the script to the Send-To menu again from the editor.";
  ReportRunnerNotStarted(argv[0], runner, std::strerror(errno), BaseName(script), advice, advice);
  return 127;
}
