// The language server after a one-line change of a 100,000-line script (the change handled and
// its diagnostics published, in process) against Vxcheck checking the whole file as a process;
// alternating, min / median / max of the rounds' ratios. Bound: the change costs less than the
// whole check (median ratio below 1). Then 1,000 edits queued at once (handled, then published
// once) against one edit: bound 10. Then vxls, the program beside Vxcheck, opening a 1,000,000-line
// script over its standard input until it has published: its peak resident memory against the
// script's size, bound 4.
#include <signal.h>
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

// A message framed as the protocol frames it.
std::string Framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      std::perror("writing to vxls");
      std::exit(2);
    }
    done += static_cast<std::size_t>(n);
  }
}

// vxls opening `text` as a document until its diagnostics are published, then shut down: its
// peak resident set against the text's size, held to `bound`.
bool MeasureMemory(const std::string& vxls, const std::string& text, double bound) {
  int in[2];
  int out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return false;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(vxls.c_str(), vxls.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::signal(SIGPIPE, SIG_IGN);
  const std::string uri = "file:///tmp/vxls-bench-memory.ftp";
  std::string open =
      nlohmann::json(
          {{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument",
              {{"uri", uri}, {"languageId", "vornex"}, {"version", 1}, {"text", text}}}}}})
          .dump();
  WriteAll(in[1], Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") +
                      Framed(R"({"jsonrpc":"2.0","method":"initialized","params":{}})"));
  WriteAll(in[1], Framed(open));
  open = std::string();
  // Read until the document's diagnostics are out, so that the peak holds their publication.
  std::string seen;
  char buffer[1 << 16];
  while (seen.find("publishDiagnostics") == std::string::npos) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.size() > 4096) seen.erase(0, seen.size() - 64);
  }
  // The peak on the way and what it holds once the document is open. Not the rusage of its end:
  // that takes in the pages of the benchmark itself, which the child shared until its exec.
  double peak = 0;
  double held = 0;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) peak = std::atof(line.c_str() + 6) * 1024;
    if (line.rfind("VmRSS:", 0) == 0) held = std::atof(line.c_str() + 6) * 1024;
  }
  WriteAll(in[1], Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
                      Framed(R"({"jsonrpc":"2.0","method":"exit"})"));
  ::close(in[1]);
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  int exit = 0;
  ::waitpid(pid, &exit, 0);
  const double ratio = peak / static_cast<double>(text.size());
  const bool ok = ratio <= bound && WIFEXITED(exit) && WEXITSTATUS(exit) == 0;
  std::printf(
      "vxls opening 1,000,000 lines (%.1f MB): peak resident %.1f MB, %.2f x the document (bound "
      "%.2f) %s; %.1f MB held once it is open\n",
      static_cast<double>(text.size()) / 1e6, peak / 1e6, ratio, bound, ok ? "ok" : "OVER",
      held / 1e6);
  return ok;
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
  const std::string program = argv[1];
  const std::string vxls = program.substr(0, program.rfind('/') + 1) + "vxls";
  const bool memoryHeld =
      MeasureMemory(vxls, JoinScriptLines(BenchRunnableScriptLines(1000000)), 4.0);
  return held && queuedHeld && memoryHeld ? 0 : 1;
}
