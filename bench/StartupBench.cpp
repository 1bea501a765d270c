// Start-up: from starting the editor to its main window's first paint, against a Qt Widgets
// hello-world's, both in the same rounds, taking turns at going first, each with a fresh
// configuration folder. The editor's splash plays a 180 ms opening effect that the main window
// waits for by design; the ratio is (editor - 180 ms) / hello-world, min / median / max of the
// rounds, bound 2 on the median. Run it on the display to measure (DISPLAY, or
// QT_QPA_PLATFORM=offscreen).
//
//   StartupBench [ROUNDS]
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchStats.h"

namespace fs = std::filesystem;

namespace {

constexpr double kEffectSeconds = 0.180;
constexpr double kBound = 2.0;

// Seconds from starting `program` to its "shown" line; the program is then stopped.
double SecondsToShown(const std::string& program, const fs::path& home) {
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(2);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn({program}, pipeFds[1]);
  close(pipeFds[1]);
  std::string got;
  char buffer[64];
  pollfd p{pipeFds[0], POLLIN, 0};
  while (got.find("shown\n") == std::string::npos && poll(&p, 1, 30000) > 0) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(pipeFds[0]);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (got.find("shown\n") == std::string::npos) {
    std::fprintf(stderr, "%s never reported its window shown\n", program.c_str());
    std::exit(2);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::string editor = VX_PROGRAM_FOLDER "/Vornex";
  const std::string hello = VX_PROGRAM_FOLDER "/HelloWindow";
  const fs::path home =
      fs::temp_directory_path() / ("vx-startup-bench-" + std::to_string(getpid()));
  setenv("VX_REPORT_SHOWN", "1", 1);
  SecondsToShown(hello, home);  // the libraries into the page cache
  SecondsToShown(editor, home);
  std::vector<double> ratios, ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    double e = 0;
    double h = 0;
    if (round % 2 == 0) h = SecondsToShown(hello, home);
    e = SecondsToShown(editor, home);
    if (round % 2 != 0) h = SecondsToShown(hello, home);
    ratios.push_back((e - kEffectSeconds) / h);
    ours.push_back(e);
    theirs.push_back(h);
  }
  fs::remove_all(home);
  std::sort(ratios.begin(), ratios.end());
  const double median = Median(ratios);
  std::printf(
      "start-up  editor %7.1f ms against hello-world %7.1f ms (medians)  (editor - %.0f ms) / "
      "hello-world min %.2f / median %.2f / max %.2f  (bound %.2f) %s\n",
      Median(ours) * 1e3, Median(theirs) * 1e3, kEffectSeconds * 1e3, ratios.front(), median,
      ratios.back(), kBound, median <= kBound ? "ok" : "OVER");
  return median <= kBound ? 0 : 1;
}
