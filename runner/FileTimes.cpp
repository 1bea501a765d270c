#include "runner/FileTimes.h"

#include <chrono>

std::optional<std::int64_t> LocalModified(const std::filesystem::path& path) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::floor<std::chrono::seconds>(system).time_since_epoch().count();
}

void SetLocalModified(const std::filesystem::path& path, std::int64_t seconds) {
  // The file clock counts nanoseconds in 64 bits: from 1970 to 2200 is well inside its range.
  constexpr std::int64_t kLatest = 7'258'118'400;  // 2200-01-01
  if (seconds < 0 || seconds >= kLatest) return;
  const std::chrono::sys_seconds system{std::chrono::seconds(seconds)};
  std::error_code ec;
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(system), ec);
}
