// Vxcheck on valid scripts against `wc -l` on the same file, both as whole processes, alternating
// in each round, min / median / max of the rounds' ratios. Three shapes of line: about 60 bytes,
// short lines of about 34, and short lines that cycle through every keyword of the language with
// arguments and mixed case, dial entries among them (checked against a --dial-entry name); each
// at 1,000,000 and 10,000,000 lines, with the whole machine (bound 1.0 on the median) and with
// both held to one processor by taskset (bound 2.0).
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
#include "script/CommandTable.h"
#include "script/ScriptFile.h"

extern char** environ;

namespace {

constexpr const char* kDialEntry = "Office line";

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
    std::fprintf(stderr, "%s failed: the script is not valid, or it could not run\n", argv[0]);
    std::exit(2);
  }
  return std::chrono::duration<double, std::nano>(end - start).count();
}

// Short lines, about 33 bytes, that take every keyword in turn, DIALENTRY= included (naming
// kDialEntry), with arguments, indentation and mixed case.
std::vector<std::string> KeywordCycleLines(std::size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = i % CommandTable.size();
    std::string keyword(CommandTable[k]);
    for (std::size_t c = 0; c < keyword.size(); ++c) {
      if ((i + c) % 3 == 0 && keyword[c] >= 'A' && keyword[c] <= 'Z') keyword[c] += 32;
    }
    std::string line = std::string(i % 4, i % 8 < 4 ? ' ' : '\t') + keyword;
    if (static_cast<int>(k) == kDialEntryCommand) {
      line += std::string("\"") + kDialEntry + "\"";
    } else {
      if (line.back() != ' ' && line.back() != '=') line += ' ';
      line += "\"in/f" + std::to_string(i % 100) + ".txt\" \"d" + std::to_string(i % 10) + "\"";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct Shape {
  const char* name;
  std::string text;  // 1,000,000 lines; 10,000,000 are ten of it
  double bytesALine;
};

Shape MakeShape(const char* name, const std::vector<std::string>& lines) {
  std::string text = JoinScriptLines(lines);
  const double perLine = static_cast<double>(text.size()) / static_cast<double>(lines.size());
  return {name, std::move(text), perLine};
}

// Measures one shape of script, `times` copies of it, on `cpu` alone when it is not empty; true
// when the median ratio is within the bound.
bool Measure(const Shape& shape, int times, const std::string& vxcheck, const std::string& file,
             const std::string& cpu, double bound) {
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < times; ++i) out << shape.text;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", file.c_str());
      std::exit(2);
    }
  }
  std::vector<std::string> prefix;
  if (!cpu.empty()) prefix = {"taskset", "-c", cpu};
  auto command = [&prefix](std::vector<std::string> args) {
    args.insert(args.begin(), prefix.begin(), prefix.end());
    return args;
  };
  const std::vector<std::string> wcCommand = command({"wc", "-l", file});
  const std::vector<std::string> ourCommand = command({vxcheck, "--dial-entry", kDialEntry, file});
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
      "%-8s %3dM lines %-9s (%4.1f bytes a line)  Vxcheck %8.3f ms against wc -l %8.3f ms  "
      "ratio min %.2f / median %.2f / max %.2f (bound %.1f) %s\n",
      shape.name, times, cpu.empty() ? "all CPUs" : ("CPU " + cpu).c_str(), shape.bytesALine,
      Median(ourTimes) / 1e6, Median(wcTimes) / 1e6, ratios.front(), ratio, ratios.back(), bound,
      ratio <= bound ? "ok" : "OVER");
  std::fflush(stdout);
  return ratio <= bound;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: VxcheckBench PATH-TO-Vxcheck [SCRIPT-TO-KEEP]\n"
                 "  VX_BENCH_ROUNDS (11), VX_BENCH_CPU (the one processor, 0),\n"
                 "  VX_BENCH_MILLIONS (the sizes in millions of lines, \"1 10\")\n");
    return 2;
  }
  const bool keep = argc > 2;  // a file name of the caller's own is kept for profiling
  const std::string file = keep ? argv[2] : "/tmp/vxcheck-bench-" + std::to_string(getpid());
  const char* cpuGiven = std::getenv("VX_BENCH_CPU");
  const std::string oneCpu = cpuGiven ? cpuGiven : "0";
  std::vector<int> millions;
  const char* sizesGiven = std::getenv("VX_BENCH_MILLIONS");
  for (std::string rest = sizesGiven ? sizesGiven : "1 10"; !rest.empty();) {
    const std::size_t blank = rest.find(' ');
    const int m = std::atoi(rest.substr(0, blank).c_str());
    if (m > 0) millions.push_back(m);
    rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
  }
  const std::vector<Shape> shapes = {
      MakeShape("long", BenchScriptLines(1000000)),
      MakeShape("short", BenchShortScriptLines(1000000)),
      MakeShape("keywords", KeywordCycleLines(1000000)),
  };
  bool ok = true;
  for (const int m : millions) {
    for (const std::string& cpu : {std::string(), oneCpu}) {
      const double bound = cpu.empty() ? 1.0 : 2.0;
      for (const Shape& shape : shapes) ok = Measure(shape, m, argv[1], file, cpu, bound) && ok;
    }
  }
  if (!keep) std::remove(file.c_str());
  return ok ? 0 : 1;
}
