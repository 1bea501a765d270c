// Vxcheck on valid 1,000,000-line scripts against `wc -l` on the same file, both as whole
// processes, alternating in each round, min / median / max of the rounds' ratios: lines of about
// 60 bytes, and short lines of about 33 bytes; with the whole machine (bound 1.0 on the median)
// and with both held to one processor by taskset (bound 2.0).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLines.h"
#include "bench/BenchStats.h"
#include "script/ScriptFile.h"

extern char** environ;

namespace {

double RunNs(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);  // O_WRONLY
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(2);
  }
  return std::chrono::duration<double, std::nano>(end - start).count();
}

// Measures one shape of script, on `cpu` alone when it is not empty; true when the median ratio
// is within the bound.
bool Measure(const char* name, const std::string& vxcheck, const std::string& file,
             const std::vector<std::string>& lines, const std::string& cpu, double bound) {
  {
    std::ofstream out(file, std::ios::binary);
    out << JoinScriptLines(lines);
  }
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 2;
  std::vector<std::string> prefix;
  if (!cpu.empty()) prefix = {"taskset", "-c", cpu};
  auto command = [&prefix](std::vector<std::string> args) {
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return args;
  };
  const std::vector<std::string> wcCommand = command({"wc", "-l", file});
  const std::vector<std::string> ourCommand = command({vxcheck, file});
  RunNs(wcCommand);  // warm the page cache
  RunNs(ourCommand);
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  const int rounds = given ? std::max(1, std::atoi(given)) : 11;
  std::vector<double> ratios, wcTimes, ourTimes;
  for (int round = 0; round < rounds; ++round) {
    // Alternating which goes first, so that a change of load falls on both.
    double wc = 0;
    double ours = 0;
    if (round % 2 == 0) wc = RunNs(wcCommand);
    ours = RunNs(ourCommand);
    if (round % 2 != 0) wc = RunNs(wcCommand);
    ratios.push_back(ours / wc);
    wcTimes.push_back(wc);
    ourTimes.push_back(ours);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = Median(ratios);
  std::printf(
      "%-6s %-11s (%4.1f bytes a line)  Vxcheck %8.3f ms against wc -l %8.3f ms  ratio min %.2f "
      "/ median %.2f / max %.2f (bound %.2f) %s\n",
      name, cpu.empty() ? "all CPUs" : ("CPU " + cpu).c_str(),
      static_cast<double>(bytes) / static_cast<double>(lines.size()), Median(ourTimes) / 1e6,
      Median(wcTimes) / 1e6, ratios.front(), ratio, ratios.back(), bound,
      ratio <= bound ? "ok" : "OVER");
  return ratio <= bound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: VxcheckBench PATH-TO-Vxcheck [SCRIPT-TO-KEEP]\n");
    return 2;
  }
  const bool keep = argc > 2;  // a file name of the caller's own is kept for profiling
  const std::string file = keep ? argv[2] : "/tmp/vxcheck-bench.ftp";
  bool ok = true;
  const std::vector<std::string> longLines = BenchScriptLines(1000000);
  const std::vector<std::string> shortLines = BenchShortScriptLines(1000000);
  for (const std::string cpu : {"", "3"}) {
    const double bound = cpu.empty() ? 1.0 : 2.0;
    ok = Measure("long", argv[1], file, longLines, cpu, bound) && ok;
    ok = Measure("short", argv[1], file, shortLines, cpu, bound) && ok;
  }
  if (!keep) std::remove(file.c_str());
  return ok ? 0 : 1;
}
