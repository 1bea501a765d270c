#pragma once

#include <chrono>
#include <string>

// A run asked to stop (SIGINT, SIGTERM, SIGHUP): the handlers only note the signal, and the run
// stops at its next step (a block of a transfer, a statement, a slice of a wait) by throwing
// RunStopped. On the way out, every temporary file is removed and every old file stays whole.
//
// RunStopped is no std::exception on purpose: only the interpreter's run catches it, so no
// statement, file or retry takes it for a failure and goes on.
struct RunStopped {
  int signal;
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
// "SIGTERM" and the like.
std::string SignalName(int signal);
