/*
 * Keeps stop requests in two process-wide atomics, the latest signal and a running count, written
 * by the signal handler or RequestStop. Running code polls them through StopSignal, and
 * ThrowIfStopped turns a pending stop into RunStopped. A StopGrace changes only what StopSignal
 * answers on its own thread.
 */
#include "runner/StopSignal.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

std::atomic<int> g_stopSignal{0};
std::atomic<unsigned> g_signals{0};  // how many stop requests came

// The grace of this thread: while active, a stop asked for before it began is held off.
struct Grace {
  bool active = false;
  unsigned signalsBefore = 0;
  std::chrono::steady_clock::time_point end;
};
thread_local Grace t_grace;

// Can interrupt a thread at almost any point, so it touches only atomics and takes no lock.
void NoteStop(int signal) {
  g_stopSignal.store(signal, std::memory_order_relaxed);
  g_signals.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = &NoteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int StopSignal() {
  const int signal = g_stopSignal.load(std::memory_order_relaxed);
  if (signal == 0 || !t_grace.active) return signal;
  // A changed count means a further request: with 1 noted at the start, a second SIGINT makes it 2
  // and ends the grace early, though the signal number is the same.
  if (g_signals.load(std::memory_order_relaxed) != t_grace.signalsBefore) return signal;
  return std::chrono::steady_clock::now() >= t_grace.end ? signal : 0;
}

void RequestStop(int signal) {
  g_stopSignal.store(signal, std::memory_order_relaxed);
  if (signal != 0) g_signals.fetch_add(1, std::memory_order_relaxed);
}

// A nested grace leaves the outer one's limit and count alone, and its destructor does not end it.
StopGrace::StopGrace(std::chrono::milliseconds limit) : m_outer(!t_grace.active) {
  if (!m_outer) return;
  t_grace.active = true;
  t_grace.signalsBefore = g_signals.load(std::memory_order_relaxed);
  t_grace.end = std::chrono::steady_clock::now() + limit;
}

StopGrace::~StopGrace() {
  if (m_outer) t_grace.active = false;
}

void ThrowIfStopped() {
  if (const int signal = StopSignal(); signal != 0) throw RunStopped{signal};
}

void SleepUnlessStopped(std::chrono::milliseconds duration) {
  constexpr std::chrono::milliseconds kSlice(50);
  const auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    ThrowIfStopped();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    // A 120 ms sleep runs as about 50, 50 and 20, with a stop check before each.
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
