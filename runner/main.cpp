#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "runner/RunnerMain.h"
#include "runner/StopSignal.h"

int main(int argc, char** argv) {
  // A closed console (the editor's terminal went away) must not end a run half-way.
  std::signal(SIGPIPE, SIG_IGN);
  // Ctrl+C, a stop from the editor or the system, a closed terminal: the run ends cleanly.
  CatchStopSignals();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return RunnerMain(arguments, stdin, stdout, stderr);
}
