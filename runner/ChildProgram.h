#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A program a script starts (LOCAL-EXEC, LOCAL-EXECANDWAIT). It gets no descriptor of the
// runner's beyond 0, 1 and 2 (not the log, the event stream or a server's connection), the
// default handling of every signal, and a process group of its own, so that a stop reaches the
// programs it starts in turn (a shell's own children) as well.
class ChildProgram {
 public:
  // Where its standard output or error goes.
  enum class Stream {
    Inherited,  // the runner's own
    ToError,    // the runner's standard error (for its output)
    Captured,   // a pipe the runner reads: its lines come to Wait's `line`
    Discarded,  // /dev/null
  };
  // How long a program that was passed a stop has to end before its group is killed.
  static constexpr std::chrono::milliseconds kGrace{2000};

  // Starts argv[0] (looked for on the PATH unless it names a folder) in `folder`; throws
  // std::runtime_error "cannot start ...: why" when it cannot be started. With `foreground`, a
  // program started from a terminal's foreground gets the terminal while the runner waits.
  ChildProgram(std::vector<std::string> argv, const std::string& folder, Stream out, Stream err,
               bool foreground);
  // Leaves the program running (a LOCAL-EXEC's goes on after the run).
  ~ChildProgram();
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t Pid() const { return m_pid; }
  // Waits for the program to end and returns its wait status, passing each line it writes to a
  // captured stream on to `line`. A stop the run is asked for (StopSignal) is passed on to the
  // program's group, which is killed when it has not ended within kGrace; then RunStopped is
  // thrown.
  int Wait(const std::function<void(std::string_view line)>& line);

 private:
  // Reads what the pipe holds now; at its end (or with `last`) the unfinished line is passed on
  // too and the pipe is closed.
  void ReadOutput(const std::function<void(std::string_view)>& line, bool last);
  // Waits up to `ms` for the program's end or its output.
  void Pause(int ms);
  // Passes `signal` on to the group; kills it when it has not ended within kGrace.
  void StopGroup(int signal, const std::function<void(std::string_view)>& line);
  // Gives the terminal back to the runner's group.
  void TakeTerminal();

  pid_t m_pid = -1;
  bool m_reaped = false;
  int m_status = 0;
  int m_pidFd = -1;   // becomes readable when the program ends
  int m_output = -1;  // the pipe of its captured streams
  std::string m_partial;
  bool m_gaveTerminal = false;
};
