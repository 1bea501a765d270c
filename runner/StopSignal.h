#pragma once

#include <chrono>
#include <string>
#include <utility>

// A run asked to stop (SIGINT, SIGTERM, SIGHUP): the handlers only note the signal, and the run
// stops at its next step (a block of a transfer, a statement, a slice of a wait) by throwing
// RunStopped. On the way out, every temporary file is removed and every old file stays whole.
//
// RunStopped is no std::exception on purpose: only the interpreter's run catches it, so no
// statement, file or retry takes it for a failure and goes on.
struct RunStopped {
  explicit RunStopped(int stoppedBy, std::string what = {})
      : signal(stoppedBy), detail(std::move(what)) {}
  int signal;
  // What the stop left of the statement it interrupted ("80.0 MB of 300.0 MB sent; the remote
  // file is left as it was"); empty when nothing is to be told.
  std::string detail;
};

// Installs the handlers (without SA_RESTART, so a wait for input or a child ends at once).
void CatchStopSignals();
// The signal that asked the run to stop, 0 while none has.
int StopSignal();
// Asks the run to stop as `signal` would (0 takes the request back); for tests.
void RequestStop(int signal);
// Throws RunStopped when a stop was asked for.
void ThrowIfStopped();
// Sleeps for `duration`, in slices, throwing RunStopped as soon as a stop is asked for.
void SleepUnlessStopped(std::chrono::milliseconds duration);
// A short time after a stop for the thread that creates it to clean up on the server (remove an
// upload's temporary file): while it lives, StopSignal() is 0 on this thread until a further
// signal comes or `limit` has passed, so that one more operation can run. Other threads still
// see the stop.
class StopGrace {
 public:
  explicit StopGrace(std::chrono::milliseconds limit);
  ~StopGrace();
  StopGrace(const StopGrace&) = delete;
  StopGrace& operator=(const StopGrace&) = delete;

 private:
  bool m_outer;  // not nested in another grace
};

// "SIGTERM" and the like.
std::string SignalName(int signal);
