// The runner's throughput against curl's, both moving the same 256 MB file up and down through the
// same FTP server on 127.0.0.1 (Debian's pyftpdlib), in the same run; best of three each. Bound:
// the runner reaches at least 0.8 of curl's throughput both ways.
//
//   RunnerBench [SIZE_MB]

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
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-pass";
constexpr int kRounds = 3;
constexpr double kBound = 0.8;

pid_t Spawn(std::vector<std::string> args, int stdoutFd) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(2);
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Seconds a command takes; exits when it fails.
double Time(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(Spawn(args, -1), &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(2);
  }
  return seconds;
}

void MakeFile(const fs::path& path, std::size_t megabytes) {
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);  // 1 MB
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < megabytes; ++i) {
    for (auto& v : block) v = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * sizeof(std::uint64_t)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 256;
  const fs::path dir = fs::temp_directory_path() / ("vx-runner-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "server");
  fs::create_directories(dir / "local");
  const fs::path source = dir / "local/source.bin";
  MakeFile(source, megabytes);
  fs::copy_file(source, dir / "server/served.bin");

  int pipeFds[2];
  if (pipe(pipeFds) != 0) return 2;
  const pid_t server = Spawn({"/usr/bin/python3", VX_FIXTURES "/ftp_server.py",
                              (dir / "server").string(), kUser, kPassword},
                             pipeFds[1]);
  close(pipeFds[1]);
  std::string port;
  char c;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (poll(&p, 1, 10000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') port.push_back(c);
  if (port.empty()) {
    std::fprintf(stderr, "the FTP server did not start\n");
    return 2;
  }
  const std::string base = "ftp://127.0.0.1:" + port + "/";
  const std::string login = std::string(kUser) + ":" + kPassword;
  auto script = [&](const char* name, const std::string& statement) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        << "Host=\"127.0.0.1\"\r\nPort=" << port << "\r\nUser=\"" << kUser << "\"\r\nPassword=\""
        << kPassword << "\"\r\nbinary\r\nconnect\r\n"
        << statement << "\r\ndisconnect\r\n";
    return path.string();
  };
  const std::string up = script("up.ftp", "send \"" + source.string() + "\" \"runner-up.bin\"");
  const std::string down =
      script("down.ftp", "get \"served.bin\" \"" + (dir / "local/runner-down.bin").string() + "\"");
  const std::string runner = VX_PROGRAM_FOLDER "/Vxexec.exe";

  double curlUp = 1e9, curlDown = 1e9, runnerUp = 1e9, runnerDown = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    curlUp = std::min(curlUp, Time({"curl", "-sS", "--user", login, "-T", source.string(),
                                    base + "curl-up.bin"}));
    runnerUp = std::min(runnerUp, Time({runner, up}));
    curlDown =
        std::min(curlDown, Time({"curl", "-sS", "--user", login, "-o",
                                 (dir / "local/curl-down.bin").string(), base + "served.bin"}));
    runnerDown = std::min(runnerDown, Time({runner, down}));
  }
  const bool same = fs::file_size(dir / "server/runner-up.bin") == fs::file_size(source) &&
                    fs::file_size(dir / "local/runner-down.bin") == fs::file_size(source);

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(dir);

  auto rate = [megabytes](double seconds) { return static_cast<double>(megabytes) / seconds; };
  const double upRatio = rate(runnerUp) / rate(curlUp);
  const double downRatio = rate(runnerDown) / rate(curlDown);
  std::printf("%zu MB through pyftpdlib on 127.0.0.1, best of %d\n", megabytes, kRounds);
  std::printf("upload:   runner %7.1f MB/s   curl %7.1f MB/s   ratio %.2f\n", rate(runnerUp),
              rate(curlUp), upRatio);
  std::printf("download: runner %7.1f MB/s   curl %7.1f MB/s   ratio %.2f\n", rate(runnerDown),
              rate(curlDown), downRatio);
  std::printf("bound: ratio >= %.1f both ways: %s\n", kBound,
              same && upRatio >= kBound && downRatio >= kBound ? "met" : "NOT MET");
  return same && upRatio >= kBound && downRatio >= kBound ? 0 : 1;
}
