#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class RunEvents;

// How the transfers of a run go: "progress" events a few times a second and, when standard
// error is a terminal, a one-line meter for a transfer that takes a while (bytes, rate, time
// left), as curl shows one. Never in the log.
class ProgressReporter {
 public:
  ProgressReporter(RunEvents& events, bool terminal) : m_events(events), m_terminal(terminal) {}

  class Meter;
  // A meter for one file's transfer of `total` bytes (-1 when unknown).
  std::unique_ptr<Meter> Start(std::string local, std::string remote, std::int64_t total);

 private:
  friend class Meter;
  void ShowOnTerminal(const std::string& line);
  void ClearTerminal();

  RunEvents& m_events;
  bool m_terminal;
  std::mutex m_terminalLock;
  bool m_meterShown = false;
};

class ProgressReporter::Meter {
 public:
  Meter(ProgressReporter& reporter, std::string local, std::string remote, std::int64_t total);
  ~Meter();
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;
  // `bytes` of the file have moved so far.
  void Moved(std::uint64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  void Report(Clock::time_point now);

  ProgressReporter& m_reporter;
  std::string m_local;
  std::string m_remote;
  std::int64_t m_total;
  std::uint64_t m_bytes = 0;
  Clock::time_point m_start = Clock::now();
  Clock::time_point m_last = m_start;
  bool m_reported = false;
};

// "12.3 MB" and the like.
std::string ByteCount(double bytes);
