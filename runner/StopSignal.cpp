/*
 * Turns SIGINT, SIGTERM, SIGHUP or a call of RequestStop into one atomic number, 0 for no stop,
 * which running code polls and ThrowIfStopped raises as RunStopped.
 */
#include "runner/StopSignal.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> g_stopSignal{0};

void NoteStop(int signal) { g_stopSignal.store(signal, std::memory_order_relaxed); }

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &NoteStop;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a blocking system call such as read can fail with EINTR, so its caller
  // gets to check for the stop.
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() { return g_stopSignal.load(std::memory_order_relaxed); }

void RequestStop(int signal) { g_stopSignal.store(signal, std::memory_order_relaxed); }

void ThrowIfStopped() {
  if (const int signal = StopSignal(); signal != 0) throw RunStopped{signal};
}

void SleepUnlessStopped(std::chrono::milliseconds duration) {
  constexpr std::chrono::milliseconds kSlice(50);
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    // Checked before the time, so a pending stop throws even for a zero duration. A 120 ms wait
    // sleeps about 50, 50 and 20 ms.
    ThrowIfStopped();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
  }
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}
