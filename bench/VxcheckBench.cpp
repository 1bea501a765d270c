// Vxcheck on valid 1,000,000-line scripts against `wc -l` on the same file, both as whole
// processes, best of several runs: lines of about 60 bytes, and short lines of about 33 bytes
// (bound 2 for each).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLines.h"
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

double BestOf(int runs, const std::vector<std::string>& args) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, RunNs(args));
  return best;
}

// Measures one shape of script; true when within the bound.
bool Measure(const char* name, const std::string& vxcheck, const std::string& file,
             const std::vector<std::string>& lines) {
  constexpr double kBound = 2;
  {
    std::ofstream out(file, std::ios::binary);
    out << JoinScriptLines(lines);
  }
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size() + 2;
  BestOf(2, {"wc", "-l", file});  // warm the page cache
  const double wc = BestOf(10, {"wc", "-l", file});
  const double ours = BestOf(10, {vxcheck, file});
  const double ratio = ours / wc;
  std::printf(
      "%-6s (%4.1f bytes a line)  Vxcheck %8.3f ms against wc -l %8.3f ms  ratio %.3f "
      "(bound %.2f) %s\n",
      name, static_cast<double>(bytes) / static_cast<double>(lines.size()), ours / 1e6, wc / 1e6,
      ratio, kBound, ratio <= kBound ? "ok" : "OVER");
  return ratio <= kBound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: VxcheckBench PATH-TO-Vxcheck [SCRIPT-TO-KEEP]\n");
    return 2;
  }
  const bool keep = argc > 2;  // a file name of the caller's own is kept for profiling
  const std::string file = keep ? argv[2] : "/tmp/vxcheck-bench.ftp";
  bool ok = Measure("long", argv[1], file, BenchScriptLines(1000000));
  ok = Measure("short", argv[1], file, BenchShortScriptLines(1000000)) && ok;
  if (!keep) std::remove(file.c_str());
  return ok ? 0 : 1;
}
