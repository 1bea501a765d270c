// Vxcheck on a valid 1,000,000-line script against `wc -l` on the same file, both as whole
// processes, best of several runs (bound 5).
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: VxcheckBench PATH-TO-Vxcheck [SCRIPT-TO-KEEP]\n");
    return 2;
  }
  const bool keep = argc > 2;  // a file name of the caller's own is kept for profiling
  const std::string file = keep ? argv[2] : "/tmp/vxcheck-bench.ftp";
  {
    std::ofstream out(file, std::ios::binary);
    out << JoinScriptLines(BenchScriptLines(1000000));
  }
  BestOf(2, {"wc", "-l", file});  // warm the page cache
  const double wc = BestOf(10, {"wc", "-l", file});
  const double ours = BestOf(10, {argv[1], file});
  const double ratio = ours / wc;
  std::printf("Vxcheck    %10.3f ms against wc -l %10.3f ms  ratio %.3f (bound 5.00) %s\n",
              ours / 1e6, wc / 1e6, ratio, ratio <= 5 ? "ok" : "OVER");
  if (!keep) std::remove(file.c_str());
  return ratio <= 5 ? 0 : 1;
}
