// A tree of small files (8,000 of 4 KB by default, in 20 folders) moved both ways through vsftpd
// on 127.0.0.1 on one connection, by the runner (SENDTREE, GETTREE) and by `lftp mirror`, in the
// same rounds, taking turns at going first; min / median / max of the rounds' ratios (runner's
// time over lftp's). Bound: a median of at most 1.0 each way.
//
// Every transfer opens a data connection per file, which the kernel keeps a while after it
// closes; rounds back to back pile them up until the server refuses some. So each transfer is
// checked to have moved every file, a round that lost files says so and does not count, and
// each round waits for the lingering connections of the one before to drop below a bound.
//
//   TreeBench [FILES [CONNECTIONS]]   (VX_BENCH_ROUNDS sets the rounds, 7 by default)
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchStats.h"

namespace fs = std::filesystem;

namespace {

constexpr double kBound = 1.0;
// Closed connections the kernel may still hold before a round starts.
constexpr int kLingeringBound = 16000;

int Rounds() {
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  return given ? std::max(1, std::atoi(given)) : 7;
}

int RegularFiles(const fs::path& root) {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    n += it->is_regular_file();
  }
  return n;
}

// TCP connections in TIME-WAIT, from /proc/net/tcp and tcp6 (state 06).
int LingeringConnections() {
  int n = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // "  sl  local_address rem_address   st ..."
      std::size_t at = 0;
      for (int field = 0; field < 3; ++field) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
      }
      at = line.find_first_not_of(' ', at);
      n += at != std::string::npos && line.compare(at, 2, "06") == 0;
    }
  }
  return n;
}

void WaitForLingeringConnections() {
  for (int waited = 0; LingeringConnections() > kLingeringBound && waited < 120; ++waited) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

struct Direction {
  const char* name = "";
  std::vector<double> ratios, ours, theirs;
  int lostRounds = 0;
};

void Print(const Direction& d) {
  std::vector<double> ratios = d.ratios;
  std::sort(ratios.begin(), ratios.end());
  if (ratios.empty()) {
    std::printf("%-5s every round lost files\n", d.name);
    return;
  }
  const double median = Median(ratios);
  std::printf(
      "%-5s runner %6.2f s against lftp %6.2f s (medians)  ratio min %.2f / median %.2f / max "
      "%.2f  (bound %.2f) %s%s\n",
      d.name, Median(d.ours), Median(d.theirs), ratios.front(), median, ratios.back(), kBound,
      median <= kBound ? "ok" : "OVER",
      d.lostRounds > 0 ? (" (" + std::to_string(d.lostRounds) + " rounds lost files)").c_str()
                       : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::stoi(argv[1]) : 8000;
  const std::string parallel = argc > 2 ? argv[2] : "1";
  const fs::path dir = fs::temp_directory_path() / ("vx-tree-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "local/tree");
  const std::string block(4096, 'x');
  for (int i = 0; i < files; ++i) {
    const fs::path file =
        dir / "local/tree" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << block;
  }
  const Server server =
      StartServer({"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (dir / "server").string()});
  const std::string& port = server.port;
  const fs::path pub = dir / "server/root/pub";
  const fs::path remoteTree = pub / "tree";
  const fs::path back = dir / "local/back";
  auto clearRemote = [&] { fs::remove_all(remoteTree); };
  const std::string runner = VX_PROGRAM_FOLDER "/Vxexec.exe";
  auto script = [&](const char* name, const std::string& statement) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        << "Host=\"127.0.0.1\"\r\nPort=" << port << "\r\nbinary\r\nconnect\r\n"
        << statement << "\r\ndisconnect\r\n";
    return path.string();
  };
  const std::vector<std::string> runnerUp = {
      runner, "--parallel", parallel,
      script("up.ftp", "sendtree \"" + (dir / "local/tree").string() + "\" \"/pub/tree\"")};
  const std::vector<std::string> runnerDown = {
      runner, "--parallel", parallel,
      script("down.ftp", "gettree \"/pub/tree\" \"" + back.string() + "\"")};
  const std::string lftpOpen = "open -p " + port + " -u anonymous, 127.0.0.1; ";
  const std::vector<std::string> lftpUp = {"lftp", "-c",
                                           lftpOpen + "mirror -R --parallel=" + parallel + " " +
                                               (dir / "local/tree").string() + " /pub/tree"};
  const std::vector<std::string> lftpDown = {
      "lftp", "-c", lftpOpen + "mirror --parallel=" + parallel + " /pub/tree " + back.string()};

  // One transfer: its time, or a negative number when files did not arrive.
  auto upload = [&](const std::vector<std::string>& command) {
    clearRemote();
    sync();
    const double seconds = Time(command);
    return RegularFiles(remoteTree) == files ? seconds : -1;
  };
  auto download = [&](const std::vector<std::string>& command) {
    fs::remove_all(back);
    sync();
    const double seconds = Time(command);
    return RegularFiles(back) == files ? seconds : -1;
  };

  std::printf("%d files of 4 KB through vsftpd on 127.0.0.1, %s connection%s, %d rounds\n", files,
              parallel.c_str(), parallel == "1" ? "" : "s", Rounds());
  Direction up, down;
  up.name = "up";
  down.name = "down";
  auto measure = [](Direction& d, int round, auto&& transfer, const std::vector<std::string>& ours,
                    const std::vector<std::string>& theirs) {
    WaitForLingeringConnections();
    double o = 0, t = 0;
    if (round % 2 == 0) o = transfer(ours);
    t = transfer(theirs);
    if (round % 2 != 0) o = transfer(ours);
    if (o < 0 || t < 0) {
      ++d.lostRounds;
      std::printf("  %s round %d lost files (%s), not counted\n", d.name, round + 1,
                  o < 0 ? "runner" : "lftp");
      return;
    }
    d.ratios.push_back(o / t);
    d.ours.push_back(o);
    d.theirs.push_back(t);
  };
  for (int round = 0; round < Rounds(); ++round) {
    measure(up, round, upload, runnerUp, lftpUp);
    // The tree on the server for the downloads, put there by lftp's upload of this round.
    if (RegularFiles(remoteTree) != files) Time(lftpUp);
    measure(down, round, download, runnerDown, lftpDown);
  }
  Print(up);
  Print(down);
  Stop(server);
  fs::permissions(dir / "server/root", fs::perms::owner_all);
  fs::remove_all(dir);
  auto met = [](const Direction& d) { return !d.ratios.empty() && Median(d.ratios) <= kBound; };
  return met(up) && met(down) ? 0 : 1;
}
