// A tree of 2,000 files of 4 KB moved both ways through vsftpd on 127.0.0.1, by the runner and by
// `lftp mirror`, with one connection and with four, in one run; best of three each. Bound: the
// runner with --parallel 4 takes at most as long as `mirror --parallel=4`.
//
//   TreeBench [FILES]
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 3;

// The best time of a command, with `before` run (untimed) ahead of each round.
template <typename Before>
double Best(const std::vector<std::string>& args, Before&& before) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    before();
    best = std::min(best, Time(args));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::stoi(argv[1]) : 2000;
  const fs::path dir = fs::temp_directory_path() / ("vx-tree-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "local/tree");
  const std::string block(4096, 'x');
  for (int i = 0; i < files; ++i) {
    const fs::path file =
        dir / "local/tree" / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << block;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 2;
  const pid_t server = Spawn(
      {"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (dir / "server").string()}, pipeFds[1]);
  close(pipeFds[1]);
  std::string port;
  char c;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') port.push_back(c);
  if (port.empty()) {
    std::fprintf(stderr, "vsftpd did not start\n");
    return 2;
  }
  const fs::path pub = dir / "server/root/pub";
  auto clearRemote = [&] {
    for (const auto& e : fs::directory_iterator(pub)) fs::remove_all(e.path());
  };
  auto clearLocal = [&] { fs::remove_all(dir / "local/back"); };
  const std::string runner = VX_PROGRAM_FOLDER "/Vxexec.exe";
  auto script = [&](const char* name, const std::string& statement) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        << "Host=\"127.0.0.1\"\r\nPort=" << port << "\r\nbinary\r\nconnect\r\n"
        << statement << "\r\ndisconnect\r\n";
    return path.string();
  };
  const std::string up =
      script("up.ftp", "sendtree \"" + (dir / "local/tree").string() + "\" \"/pub/tree\"");
  const std::string down =
      script("down.ftp", "gettree \"/pub/tree\" \"" + (dir / "local/back").string() + "\"");
  const std::string lftpOpen = "open -p " + port + " -u anonymous, 127.0.0.1; ";
  bool met = true;
  std::printf("%d files of 4 KB through vsftpd on 127.0.0.1, best of %d\n", files, kRounds);
  for (const int n : {1, 4}) {
    const std::string parallel = std::to_string(n);
    const double runnerUp = Best({runner, "--parallel", parallel, up}, clearRemote);
    const double lftpUp = Best({"lftp", "-c",
                                lftpOpen + "mirror -R --parallel=" + parallel + " " +
                                    (dir / "local/tree").string() + " /pub/tree"},
                               clearRemote);
    // The tree stays on the server for the downloads.
    Time({runner, up});
    const double runnerDown = Best({runner, "--parallel", parallel, down}, clearLocal);
    const double lftpDown = Best({"lftp", "-c",
                                  lftpOpen + "mirror --parallel=" + parallel + " /pub/tree " +
                                      (dir / "local/back").string()},
                                 clearLocal);
    clearRemote();
    const double upRatio = runnerUp / lftpUp;
    const double downRatio = runnerDown / lftpDown;
    std::printf(
        "%d connection%s  up: runner %.2f s lftp %.2f s ratio %.2f   down: runner %.2f s "
        "lftp %.2f s ratio %.2f%s\n",
        n, n == 1 ? " " : "s", runnerUp, lftpUp, upRatio, runnerDown, lftpDown, downRatio,
        n == 4
            ? (upRatio <= 1.0 && downRatio <= 1.0 ? "   bound 1.00 met" : "   bound 1.00 NOT MET")
            : "");
    if (n == 4) met = upRatio <= 1.0 && downRatio <= 1.0;
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::permissions(dir / "server/root", fs::perms::owner_all);
  fs::remove_all(dir);
  return met ? 0 : 1;
}
