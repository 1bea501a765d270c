// The runner's time against curl's, both moving the same 256 MB file up and down through the
// same server on 127.0.0.1, in the same run, 21 rounds taking turns at going first: vsftpd for
// FTP and, with TLS required, for FTPES, OpenSSH's sshd for SFTP (each started by its test
// fixture), and pyftpdlib for plain FTP as before. It prints the best throughput of each and
// min / median / max of the rounds' ratios of the runner's time to curl's. Bound on the median:
// 1.0 through vsftpd, 1/0.95 for FTPES and SFTP, 1.25 for pyftpdlib, which is itself the
// bottleneck; OVER when it is passed. SFTP is also measured against OpenSSH's own client,
// `sftp -b`, which users of SFTP run: bound 1.1.
//
//   RunnerBench [SIZE_MB [ONLY]]   (ONLY: run the cases whose name holds it, as "FTPES")
//
// With VX_BENCH_ROUNDS set, each round's times are printed to standard error.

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
#include <random>
#include <string>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchStats.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-pass";
constexpr int kRounds = 21;
// Bounds on the median of the rounds' ratios of the runner's time to curl's: at most 1/0.95 of it,
// 1.0 through vsftpd (FTP) and 1.25 through pyftpdlib, which is itself the bottleneck.
constexpr double kBound = 1 / 0.95;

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

// One protocol's measurement: the same file up and down with curl and with the runner.
struct Case {
  const char* name;
  double bound;                     // on the runner's time over the baseline's
  std::vector<std::string> curlUp;  // without the file arguments
  std::string upUrl;                // where curl puts the file
  std::vector<std::string> curlDown;
  std::string downUrl;  // where curl takes the file from
  std::string login;    // the script's lines before "binary" and "connect"
  std::string upPath;   // the remote paths of the runner's files
  std::string downPath;
  fs::path upLanded;  // where the runner's upload lands on this machine
};

// Another client in curl's place: its name and whole commands, which put the source where curl's
// upload lands and fetch the served file to where curl's download goes.
struct Baseline {
  const char* name = "curl";
  std::vector<std::string> up;
  std::vector<std::string> down;
};

bool Measure(const Case& c, const fs::path& dir, const fs::path& source, std::size_t megabytes,
             const Baseline& baseline = {}) {
  auto script = [&](const char* name, const std::string& statement) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << c.login << "binary\r\nconnect\r\n"
                                          << statement << "\r\ndisconnect\r\n";
    return path.string();
  };
  const std::string up = script("up.ftp", "send \"" + source.string() + "\" \"" + c.upPath + "\"");
  const fs::path runnerDown = dir / "local/runner-down.bin";
  const std::string down =
      script("down.ftp", "get \"" + c.downPath + "\" \"" + runnerDown.string() + "\"");
  const std::string runner = VX_PROGRAM_FOLDER "/Vxexec.exe";
  // Each transfer writes a new file, and starts with nothing left to write back from the one
  // before (which would slow whichever came second); the two take turns at going first. The
  // machine's speed drifts from round to round, so the ratio is taken within each round, and the
  // median of the rounds' ratios counts.
  auto timed = [](const std::vector<std::string>& command, const fs::path& target) {
    std::error_code ec;
    fs::remove(target, ec);  // freeing the old copy's blocks is no part of the transfer
    sync();
    return Time(command);
  };
  const fs::path curlUpLanded = c.upLanded.parent_path() / "curl-up.bin";
  const fs::path curlDown = dir / "local/curl-down.bin";
  std::vector<std::string> put = c.curlUp;
  put.insert(put.end(), {"-T", source.string(), c.upUrl});
  std::vector<std::string> get = c.curlDown;
  get.insert(get.end(), {"-o", curlDown.string(), c.downUrl});
  if (!baseline.up.empty()) {
    put = baseline.up;
    get = baseline.down;
  }
  // The runner's download is on the disk when it takes its name (fdatasync); curl's is not. The
  // same work for curl is its download followed by a flush of its file.
  std::vector<std::string> getDurable = {"sh", "-c", "\"$@\" && exec sync -d -- \"$0\"",
                                         curlDown.string()};
  getDurable.insert(getDurable.end(), get.begin(), get.end());
  double curlUpTime = 1e9, curlDownTime = 1e9, runnerUpTime = 1e9, runnerDownTime = 1e9;
  double durableDownTime = 1e9;
  // The runner's time over curl's, per round; down against the durable curl too.
  std::vector<double> upRatios, downRatios, durableRatios;
  for (int round = 0; round < kRounds; ++round) {
    double cu, ru, cd, rd, cs;
    if (round % 2 == 0) {
      cu = timed(put, curlUpLanded);
      ru = timed({runner, up}, c.upLanded);
      cd = timed(get, curlDown);
      cs = timed(getDurable, curlDown);
      rd = timed({runner, down}, runnerDown);
    } else {
      ru = timed({runner, up}, c.upLanded);
      cu = timed(put, curlUpLanded);
      rd = timed({runner, down}, runnerDown);
      cs = timed(getDurable, curlDown);
      cd = timed(get, curlDown);
    }
    durableDownTime = std::min(durableDownTime, cs);
    durableRatios.push_back(rd / cs);
    curlUpTime = std::min(curlUpTime, cu);
    runnerUpTime = std::min(runnerUpTime, ru);
    curlDownTime = std::min(curlDownTime, cd);
    runnerDownTime = std::min(runnerDownTime, rd);
    if (std::getenv("VX_BENCH_ROUNDS") != nullptr) {
      std::fprintf(stderr,
                   "%s round %d: up %s %.3f s runner %.3f s, down %s %.3f s (with its flush "
                   "%.3f s) runner %.3f s\n",
                   c.name, round + 1, baseline.name, cu, ru, baseline.name, cd, cs, rd);
    }
    upRatios.push_back(ru / cu);
    downRatios.push_back(rd / cd);
  }
  const bool same = fs::file_size(c.upLanded) == fs::file_size(source) &&
                    fs::file_size(runnerDown) == fs::file_size(source);
  auto rate = [megabytes](double seconds) { return static_cast<double>(megabytes) / seconds; };
  auto spread = [](std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    char text[64];
    std::snprintf(text, sizeof text, "min %.2f / median %.2f / max %.2f", ratios.front(),
                  Median(ratios), ratios.back());
    return std::string(text);
  };
  // The bound holds for the same work: up against curl, down against curl with its flush.
  const bool upMet = Median(upRatios) <= c.bound;
  const bool downMet = Median(durableRatios) <= c.bound;
  std::printf(
      "%-15s up    runner %6.1f MB/s against %s %6.1f MB/s  time ratio %s  (bound %.2f) %s\n",
      c.name, rate(runnerUpTime), baseline.name, rate(curlUpTime), spread(upRatios).c_str(),
      c.bound, upMet ? "ok" : "OVER");
  std::printf(
      "%-15s down  runner %6.1f MB/s against %s+flush %6.1f MB/s  time ratio %s  (bound %.2f) "
      "%s; against %s alone (%6.1f MB/s) median %.2f\n",
      c.name, rate(runnerDownTime), baseline.name, rate(durableDownTime),
      spread(durableRatios).c_str(), c.bound, downMet ? "ok" : "OVER", baseline.name,
      rate(curlDownTime), Median(downRatios));
  if (!same) std::printf("%-15s a file did not arrive whole\n", c.name);
  const bool met = same && upMet && downMet;
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 256;
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&only](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  const fs::path dir = fs::temp_directory_path() / ("vx-runner-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "local");
  const fs::path source = dir / "local/source.bin";
  MakeFile(source, megabytes);
  bool all = true;
  std::printf("%zu MB each way on 127.0.0.1, %d rounds: best throughput, ratios of time\n",
              megabytes, kRounds);

  if (wanted("FTP (pyftpdlib)")) {  // plain FTP through pyftpdlib
    fs::create_directories(dir / "py");
    fs::copy_file(source, dir / "py/served.bin");
    const Server server = StartServer({"/usr/bin/python3", VX_FIXTURES "/ftp_server.py",
                                       (dir / "py").string(), kUser, kPassword});
    const std::string base = "ftp://127.0.0.1:" + server.port + "/";
    const std::string login = std::string(kUser) + ":" + kPassword;
    all = Measure({"FTP (pyftpdlib)",
                   1.25,
                   {"curl", "-sS", "--user", login},
                   base + "curl-up.bin",
                   {"curl", "-sS", "--user", login},
                   base + "served.bin",
                   "Host=\"127.0.0.1\"\r\nPort=" + server.port + "\r\nUser=\"" + kUser +
                       "\"\r\nPassword=\"" + kPassword + "\"\r\n",
                   "/runner-up.bin",
                   "/served.bin",
                   dir / "py/runner-up.bin"},
                  dir, source, megabytes) &&
          all;
    Stop(server);
    fs::remove_all(dir / "py");
  }
  if (wanted("FTP (vsftpd)")) {  // FTP through vsftpd, anonymous
    const Server server =
        StartServer({"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (dir / "vs").string()});
    fs::copy_file(source, dir / "vs/root/pub/served.bin");
    fs::permissions(dir / "vs/root/pub/served.bin", fs::perms::all);
    const std::string base = "ftp://127.0.0.1:" + server.port + "/pub/";
    all = Measure({"FTP (vsftpd)",
                   1.0,
                   {"curl", "-sS"},
                   base + "curl-up.bin",
                   {"curl", "-sS"},
                   base + "served.bin",
                   "Host=\"127.0.0.1\"\r\nPort=" + server.port + "\r\n",
                   "/pub/runner-up.bin",
                   "/pub/served.bin",
                   dir / "vs/root/pub/runner-up.bin"},
                  dir, source, megabytes) &&
          all;
    Stop(server);
    fs::permissions(dir / "vs/root", fs::perms::owner_all);
    fs::remove_all(dir / "vs");
  }
  if (wanted("FTPES (vsftpd)")) {  // FTPES through vsftpd with TLS required, anonymous
    const Server server = StartServer(
        {"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (dir / "vst").string(), "--tls"});
    fs::copy_file(source, dir / "vst/root/pub/served.bin");
    fs::permissions(dir / "vst/root/pub/served.bin", fs::perms::all);
    setenv("SSL_CERT_FILE", (dir / "vst/cert.pem").c_str(), 1);
    const std::string base = "ftp://127.0.0.1:" + server.port + "/pub/";
    const std::vector<std::string> curl = {"curl", "-sS", "--ssl-reqd", "--cacert",
                                           (dir / "vst/cert.pem").string()};
    all = Measure({"FTPES (vsftpd)", kBound, curl, base + "curl-up.bin", curl, base + "served.bin",
                   "Host=\"ftpes://127.0.0.1\"\r\nPort=" + server.port + "\r\n",
                   "/pub/runner-up.bin", "/pub/served.bin", dir / "vst/root/pub/runner-up.bin"},
                  dir, source, megabytes) &&
          all;
    Stop(server);
    unsetenv("SSL_CERT_FILE");
    fs::permissions(dir / "vst/root", fs::perms::owner_all);
    fs::remove_all(dir / "vst");
  }
  if (wanted("SFTP (sshd)") || wanted("SFTP (sftp -b)")) {  // SFTP through OpenSSH's sshd
    fs::create_directories(dir / "ssh/home");
    fs::create_directories(dir / "ssh/files");
    fs::copy_file(source, dir / "ssh/files/served.bin");
    const Server server = StartServer(
        {"/usr/bin/python3", VX_FIXTURES "/sftp_server.py", (dir / "ssh/home").string()});
    setenv("HOME", (dir / "ssh/home").c_str(), 1);
    const std::string files = (dir / "ssh/files").string();
    const std::string base = "sftp://127.0.0.1:" + server.port + files + "/";
    const char* user = getenv("USER") != nullptr ? getenv("USER") : "root";
    const std::vector<std::string> curl = {"curl",   "-sS",
                                           "--key",  (dir / "ssh/home/.ssh/id_ed25519").string(),
                                           "--user", std::string(user) + ":"};
    if (wanted("SFTP (sshd)")) {
      all =
          Measure(
              {"SFTP (sshd)", kBound, curl, base + "curl-up.bin", curl, base + "served.bin",
               "Host=\"sftp://127.0.0.1\"\r\nPort=" + server.port + "\r\nUser=\"" + user + "\"\r\n",
               files + "/runner-up.bin", files + "/served.bin", dir / "ssh/files/runner-up.bin"},
              dir, source, megabytes) &&
          all;
    }
    // OpenSSH's own client, what users of SFTP run, from a batch file; held to 1.1 times its
    // time.
    {
      const fs::path upBatch = dir / "ssh/up.batch";
      const fs::path downBatch = dir / "ssh/down.batch";
      std::ofstream(upBatch) << "put " << source.string() << " " << files << "/curl-up.bin\n";
      std::ofstream(downBatch) << "get " << files << "/served.bin "
                               << (dir / "local/curl-down.bin").string() << "\n";
      auto sftp = [&](const fs::path& batch) {
        return std::vector<std::string>{
            "sftp",
            "-q",
            "-P",
            server.port,
            "-o",
            "UserKnownHostsFile=" + (dir / "ssh/home/.ssh/known_hosts").string(),
            "-i",
            (dir / "ssh/home/.ssh/id_ed25519").string(),
            "-b",
            batch.string(),
            std::string(user) + "@127.0.0.1"};
      };
      const Case openssh{
          "SFTP (sftp -b)",
          1.1,
          {},
          {},
          {},
          {},
          "Host=\"sftp://127.0.0.1\"\r\nPort=" + server.port + "\r\nUser=\"" + user + "\"\r\n",
          files + "/runner-up.bin",
          files + "/served.bin",
          dir / "ssh/files/runner-up.bin"};
      if (wanted("SFTP (sftp -b)")) {
        all = Measure(openssh, dir, source, megabytes, {"sftp", sftp(upBatch), sftp(downBatch)}) &&
              all;
      }
    }
    Stop(server);
    fs::remove_all(dir / "ssh");
  }
  fs::remove_all(dir);
  return all ? 0 : 1;
}
