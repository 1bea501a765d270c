/*
 * Turns the byte counts a transfer passes to its Meter into progress events and, on a terminal,
 * one line rewritten in place. Moved keeps the count and calls Report at most once per kEvery;
 * Report works out the rate and the time left. Meters of parallel transfers share one reporter,
 * whose lock guards the terminal line and m_meterShown, so the reporter must outlive its meters.
 */
#include "runner/TransferMeter.h"

#include <cstdio>
#include <filesystem>

#include "runner/RunEvents.h"
#include "std/EscapeControls.h"

namespace {

constexpr auto kEvery = std::chrono::milliseconds(250);
// A transfer shorter than this shows no meter on the terminal.
constexpr auto kTerminalAfter = std::chrono::seconds(1);

// Rounds to the nearest second before splitting, so 59.6 gives "1:00"; 3725 gives "1:02:05".
std::string Duration(double seconds) {
  const auto s = static_cast<long long>(seconds + 0.5);
  char buffer[32];
  if (s >= 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
  }
  return buffer;
}

}  // namespace

std::string ByteCount(double bytes) {
  static constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return buffer;
}

std::unique_ptr<ProgressReporter::Meter> ProgressReporter::Start(std::string local,
                                                                 std::string remote,
                                                                 std::int64_t total) {
  return std::make_unique<Meter>(*this, std::move(local), std::move(remote), total);
}

void ProgressReporter::ShowOnTerminal(const std::string& line) {
  const std::lock_guard guard(m_terminalLock);
  // Goes back to the start of the line and erases it, so a shorter text leaves no rest of a longer
  // one.
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  m_meterShown = true;
}

void ProgressReporter::ClearTerminal() {
  const std::lock_guard guard(m_terminalLock);
  // Without a meter on show nothing is written, which keeps escape codes out of a standard error
  // that is no terminal.
  if (!m_meterShown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  m_meterShown = false;
}

ProgressReporter::Meter::Meter(ProgressReporter& reporter, std::string local, std::string remote,
                               std::int64_t total)
    : m_reporter(reporter),
      m_local(std::move(local)),
      m_remote(std::move(remote)),
      m_total(total) {}

ProgressReporter::Meter::~Meter() {
  if (m_reported) Report(Clock::now());  // the last figures, once any were shown
  m_reporter.ClearTerminal();
}

// `bytes` is the running total, not the step. m_last begins at m_start, so a transfer over within
// 250 ms reports nothing, not even from the destructor.
void ProgressReporter::Meter::Moved(std::uint64_t bytes) {
  m_bytes = bytes;
  const Clock::time_point now = Clock::now();
  if (now - m_last < kEvery) return;
  m_last = now;
  Report(now);
}

void ProgressReporter::Meter::Report(Clock::time_point now) {
  m_reported = true;
  const double seconds = std::chrono::duration<double>(now - m_start).count();
  const double rate = seconds > 0 ? static_cast<double>(m_bytes) / seconds : 0;
  m_reporter.m_events.Progress(m_local, m_remote, m_bytes, m_total, rate);
  if (!m_reporter.m_terminal || now - m_start < kTerminalAfter) return;
  std::string line = EscapeControls(std::filesystem::path(m_local).filename().string()) + "  " +
                     ByteCount(static_cast<double>(m_bytes));
  if (m_total >= 0) line += " of " + ByteCount(static_cast<double>(m_total));
  line += "  " + ByteCount(rate) + "/s";
  // With 4 MB of 10 MB moved in 2 s, the rate is 2 MB/s and the other 6 MB give "0:03 left". A
  // file that grew past its expected size would give a negative time, so it shows none.
  if (m_total >= 0 && rate > 0 && static_cast<std::int64_t>(m_bytes) < m_total) {
    line += "  " +
            Duration(static_cast<double>(m_total - static_cast<std::int64_t>(m_bytes)) / rate) +
            " left";
  }
  m_reporter.ShowOnTerminal(line);
}
