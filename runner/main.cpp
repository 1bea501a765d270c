#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/RunnerMain.h"
#include "runner/StopSignal.h"

int main(int argc, char** argv) {
  // No core dump and no debugger of the same user: the run's memory holds its passwords in clear
  // (from the script, its parameters, the environment, a file or a HOST= URL). This comes before
  // anything is read, since the environment may hold a secret from the start. The process's
  // /proc entries belong to root from here on, for other processes; the runner's own descriptors
  // (/proc/self/fd) stay open to it, and the programs it starts are dumpable again after exec.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // A closed console (the editor's terminal went away) must not end a run half-way.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C, a stop from the editor or the system, a closed terminal: the run ends cleanly.
  CatchStopSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunnerMain(arguments, stdin, stdout, stderr);
}
