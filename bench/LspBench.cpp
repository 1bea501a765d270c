// The language server after a one-line change of a 100,000-line script (the change handled and
// its diagnostics published, in process) against Vxcheck checking the whole file as a process;
// alternating, min / median / max of the rounds' ratios. Bound: the change costs less than the
// whole check (median ratio below 1). Then 1,000 edits queued at once (handled, then published
// once) against one edit: bound 10.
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

// Times `rounds` one-line changes of `text` against Vxcheck on the whole file, alternating, and
// prints the ratios; with a bound, says OVER when the median passes it. Returns whether it held.
bool Measure(const char* name, const std::string& text, const std::string& vxcheck, int rounds,
             double bound) {
  const std::string file = "/tmp/vxls-bench.ftp";
  std::ofstream(file, std::ios::binary) << text;
  std::size_t published = 0;
  std::size_t diagnostics = 0;
  LanguageServer server([&published, &diagnostics](const nlohmann::json& m) {
    published += m.dump().size();  // written out, as the server's output is
    if (m.contains("params") && m["params"].contains("diagnostics")) {
      diagnostics = m["params"]["diagnostics"].size();
    }
  });
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  const nlohmann::json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument",
         {{"uri", "file://" + file}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}}};
  server.Handle(open.dump());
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
    if (round % 2 == 0) check = RunNs(vxcheck, file);
    const double start = Now();
    server.Handle(body);
    const double took = Now() - start;
    if (round % 2 != 0) check = RunNs(vxcheck, file);
    ratios.push_back(took / check);
    changes.push_back(took);
    checks.push_back(check);
  }
  std::remove(file.c_str());
  std::sort(ratios.begin(), ratios.end());
  const double ratio = Median(ratios);
  const bool held = bound <= 0 || ratio < bound;
  std::printf(
      "%s (%zu diagnostics): one-line change %8.3f ms against Vxcheck --all %8.3f ms (medians)  "
      "ratio min %.2f / median %.2f / max %.2f",
      name, diagnostics, Median(changes) / 1e6, Median(checks) / 1e6, ratios.front(), ratio,
      ratios.back());
  if (bound > 0) {
    std::printf(" (bound %.2f) %s\n", bound, held ? "ok" : "OVER");
  } else {
    std::printf(" (no bound)\n");
  }
  return held && published > 0;
}

// Times 1,000 one-line changes queued at once, handled and then published, against one change
// handled and published, alternating; the median ratio is held to `bound`.
bool MeasureQueued(const std::string& text, int rounds, double bound) {
  const std::string uri = "file:///tmp/vxls-bench-queued.ftp";
  std::size_t published = 0;
  LanguageServer server([&published](const nlohmann::json& m) { published += m.dump().size(); });
  server.Handle(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
  server.Handle(
      nlohmann::json(
          {{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument",
              {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}}})
          .dump());
  int version = 1;
  auto change = [&](bool insert) {
    return nlohmann::json({{"jsonrpc", "2.0"},
                           {"method", "textDocument/didChange"},
                           {"params",
                            {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                             {"contentChanges",
                              {{{"range",
                                 {{"start", {{"line", 50000}, {"character", 0}}},
                                  {"end", {{"line", 50000}, {"character", insert ? 0 : 1}}}}},
                                {"text", insert ? "x" : ""}}}}}}})
        .dump();
  };
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // An even number of edits, so that the text is the same after each turn.
    std::vector<std::string> burst;
    for (int i = 0; i < 1000; ++i) burst.push_back(change(i % 2 == 0));
    const std::string one = change(round % 2 == 0);
    auto queued = [&] {
      const double start = Now();
      for (const std::string& body : burst) server.HandleQueued(body);
      server.PublishPending();
      return Now() - start;
    };
    auto single = [&] {
      const double start = Now();
      server.Handle(one);
      return Now() - start;
    };
    double many = 0;
    double alone = 0;
    if (round % 2 == 0) {
      many = queued();
      alone = single();
    } else {
      alone = single();
      many = queued();
    }
    ratios.push_back(many / alone);
  }
  std::sort(ratios.begin(), ratios.end());
  const double ratio = Median(ratios);
  const bool held = ratio < bound;
  std::printf(
      "1,000 queued edits against one edit of 100,000 lines: ratio min %.2f / median %.2f / max "
      "%.2f (bound %.2f) %s\n",
      ratios.front(), ratio, ratios.back(), bound, held ? "ok" : "OVER");
  return held && published > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: LspBench PATH-TO-Vxcheck\n");
    return 2;
  }
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  const int rounds = given ? std::max(1, std::atoi(given)) : 11;
  // A script the runner runs: the bound is for it.
  const bool held =
      Measure("100,000 lines the runner runs", JoinScriptLines(BenchRunnableScriptLines(100000)),
              argv[1], rounds, 1.0);
  // Every keyword of the language in turn, 68 of the 150 of which the runner does not carry out:
  // then nearly every other line is a warning, and writing them out is most of the time.
  Measure("100,000 lines of every keyword", JoinScriptLines(BenchScriptLines(100000)), argv[1],
          rounds, 0);
  const bool queuedHeld =
      MeasureQueued(JoinScriptLines(BenchRunnableScriptLines(100000)), rounds, 10.0);
  return held && queuedHeld ? 0 : 1;
}
