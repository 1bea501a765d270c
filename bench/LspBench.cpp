// The language server after a one-line change of a 100,000-line script (the change handled and
// its diagnostics published, in process) against Vxcheck checking the whole file as a process;
// alternating, min / median / max of the rounds' ratios. Bound: the change costs less than the
// whole check (median ratio below 1).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchLines.h"
#include "bench/BenchStats.h"
#include "lsp/LanguageServer.h"
#include "script/ScriptFile.h"

extern char** environ;

namespace {

double Now() {
  return std::chrono::duration<double, std::nano>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double RunNs(const std::string& program, const std::string& file) {
  const char* argv[] = {program.c_str(), "--all", file.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
  const double start = Now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    std::perror(argv[0]);
    std::exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: LspBench PATH-TO-Vxcheck\n");
    return 2;
  }
  const std::string file = "/tmp/vxls-bench.ftp";
  const std::string text = JoinScriptLines(BenchScriptLines(100000));
  std::ofstream(file, std::ios::binary) << text;
  std::size_t published = 0;
  LanguageServer server([&published](const nlohmann::json& m) {
    published += m.dump().size();  // written out, as the server's output is
  });
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  const nlohmann::json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument",
         {{"uri", "file://" + file}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}}};
  server.Handle(open.dump());
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  const int rounds = given ? std::max(1, std::atoi(given)) : 11;
  std::vector<double> ratios;
  std::vector<double> changes;
  std::vector<double> checks;
  for (int round = 0; round < rounds; ++round) {
    const nlohmann::json change = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", "file://" + file}, {"version", round + 2}}},
          {"contentChanges",
           {{{"range",
              {{"start", {{"line", 50000}, {"character", 0}}},
               {"end", {{"line", 50000}, {"character", 0}}}}},
             {"text", round % 2 == 0 ? "x" : ""}}}}}}};
    const std::string body = change.dump();
    double check = 0;
    if (round % 2 == 0) check = RunNs(argv[1], file);
    const double start = Now();
    server.Handle(body);
    const double took = Now() - start;
    if (round % 2 != 0) check = RunNs(argv[1], file);
    ratios.push_back(took / check);
    changes.push_back(took);
    checks.push_back(check);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = Median(ratios);
  std::printf(
      "one-line change %8.3f ms against Vxcheck --all %8.3f ms (medians)  ratio min %.2f / "
      "median %.2f / max %.2f (bound 1.00) %s\n",
      Median(changes) / 1e6, Median(checks) / 1e6, ratios.front(), ratio, ratios.back(),
      ratio < 1 ? "ok" : "OVER");
  std::remove(file.c_str());
  return ratio < 1 && published > 0 ? 0 : 1;
}
