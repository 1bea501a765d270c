// A tree of small files (120 of 4 KB by default, in 4 folders) moved over a slow link: a client
// and a server network namespace joined through two vde_switch and a wirefilter that holds every
// frame 20 ms each way (a 40 ms round trip; this kernel has no netem, so the delay is made on a
// layer-2 path). In the server namespace run pyftpdlib (FTP) and OpenSSH's sshd (SFTP); the runner
// takes turns with lftp `mirror` and with `sftp -b` `put -r` / `get -r` in the client namespace.
// Min / median / max of the rounds' ratios (runner's time over the peer's), held to the bounds
// below, and the link's round trip as measured by TCP handshakes.
//
// Needs root (network namespaces) and vde2 (vde_switch, wirefilter); skips, saying why,
// otherwise. Every transfer is checked byte for byte; a round where one did not arrive whole
// says so and does not count.
//
//   LinkBench [FILES [CASE...]]   (VX_BENCH_ROUNDS sets the rounds, 3 by default; a CASE is a
//   case's name's start, such as "FTP SENDTREE" or "SFTP")
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchStats.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kClientAddress = "10.231.0.1";
constexpr const char* kServerAddress = "10.231.0.2";
constexpr int kFtpPort = 2121;
constexpr int kSshPort = 22;
constexpr int kFolders = 4;
constexpr int kFileSize = 4096;

int Rounds() {
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  return given ? std::max(1, std::atoi(given)) : 3;
}

// A shell command, its output and messages dropped (the daemons it starts keep none of this
// program's descriptors).
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a stop (SIGINT, SIGTERM) or an early exit would leave behind: the daemons and servers, by
// their ids, and the namespaces, by their mounts. Ended by EndLeftovers, which a signal handler may
// call.
struct Leftovers {
  pid_t pids[8] = {};
  int pidCount = 0;
  char mounts[2][128] = {};
  int mountCount = 0;
};
Leftovers g_left;

void Leave(pid_t pid) {
  if (pid > 0 && g_left.pidCount < 8) g_left.pids[g_left.pidCount++] = pid;
}

void EndLeftovers() {
  for (int i = 0; i < g_left.pidCount; ++i) kill(g_left.pids[i], SIGTERM);
  for (int i = 0; i < g_left.mountCount; ++i) {
    umount2(g_left.mounts[i], MNT_DETACH);
    unlink(g_left.mounts[i]);
  }
  g_left = {};
}

void OnStop(int signal) {
  EndLeftovers();
  _exit(128 + signal);
}

// The link: two namespaces, a switch in each with its tap, the wirefilter between them.
struct Link {
  std::string client, server;
  fs::path folder;
  bool up = false;

  std::string In(const std::string& ns, const std::string& command) const {
    return "ip netns exec " + ns + " " + command;
  }

  bool Start() {
    const std::string tag = std::to_string(getpid());
    client = "vxlink-c-" + tag;
    server = "vxlink-s-" + tag;
    up = true;
    for (const std::string* ns : {&client, &server}) {
      std::snprintf(g_left.mounts[g_left.mountCount++], sizeof g_left.mounts[0],
                    "/var/run/netns/%s", ns->c_str());
    }
    const std::string sw = (folder / "sw").string();
    const std::string ss = (folder / "ss").string();
    return Run("ip netns add " + client) && Run("ip netns add " + server) &&
           Run(In(client, "vde_switch -d -s " + sw + " -t vxtap -p " + sw + ".pid")) &&
           Run(In(server, "vde_switch -d -s " + ss + " -t vxtap -p " + ss + ".pid")) &&
           Run("wirefilter --daemon -v " + sw + ":" + ss + " -d 20 --pidfile " +
               (folder / "wf.pid").string()) &&
           Run(In(client, "ip addr add " + std::string(kClientAddress) + "/24 dev vxtap")) &&
           Run(In(server, "ip addr add " + std::string(kServerAddress) + "/24 dev vxtap")) &&
           Run(In(client, "ip link set vxtap up")) && Run(In(server, "ip link set vxtap up")) &&
           Run(In(client, "ip link set lo up")) && Run(In(server, "ip link set lo up")) &&
           LeaveDaemons();
  }

  bool LeaveDaemons() const {
    for (const char* name : {"wf.pid", "sw.pid", "ss.pid"}) {
      std::ifstream in(folder / name);
      pid_t pid = 0;
      if (!(in >> pid)) return false;
      Leave(pid);
    }
    return true;
  }

  ~Link() {
    if (!up) return;
    for (const char* name : {"wf.pid", "sw.pid", "ss.pid"}) {
      std::ifstream in(folder / name);
      pid_t pid = 0;
      if (in >> pid && pid > 0) kill(pid, SIGTERM);
    }
    Run("ip netns delete " + client);
    Run("ip netns delete " + server);
    g_left = {};
  }
};

// Enters the client namespace: from here on this process and what it starts are on the link's
// client side.
bool EnterNamespace(const std::string& ns) {
  const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return entered;
}

// Milliseconds of a TCP handshake with the server, or a negative number when it fails.
double Handshake(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, kServerAddress, &address.sin_addr);
  const auto start = std::chrono::steady_clock::now();
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  return connected ? ms : -1;
}

bool WaitForPort(int port) {
  for (int i = 0; i < 200; ++i) {
    if (Handshake(port) >= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string Content(int i) {
  std::string text(kFileSize, '\0');
  for (int k = 0; k < kFileSize; ++k) text[k] = static_cast<char>('a' + (i * 7 + k) % 26);
  return text;
}

fs::path Relative(int i) {
  return fs::path("d" + std::to_string(i % kFolders)) / ("f" + std::to_string(i) + ".bin");
}

// Whether `root` holds every file of the tree, byte for byte.
bool Whole(const fs::path& root, int files) {
  for (int i = 0; i < files; ++i) {
    std::ifstream in(root / Relative(i), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || text != Content(i)) return false;
  }
  return true;
}

struct Case {
  std::string name, peer;
  double bound = 1.0;
  std::vector<std::string> ours, theirs;
  fs::path target;  // where the tree arrives, cleared before each transfer
};

struct Result {
  std::vector<double> ratios, oursTimes, theirTimes;
  int lostRounds = 0;
};

void Print(const Case& c, const Result& r) {
  std::vector<double> ratios = r.ratios;
  std::sort(ratios.begin(), ratios.end());
  if (ratios.empty()) {
    std::printf("%-26s every round lost files\n", c.name.c_str());
    return;
  }
  const double median = Median(ratios);
  std::printf(
      "%-26s runner %6.2f s, %s %6.2f s (medians)  ratio min %.2f / median %.2f / max %.2f  "
      "(bound %.2f) %s%s\n",
      c.name.c_str(), Median(r.oursTimes), c.peer.c_str(), Median(r.theirTimes), ratios.front(),
      median, ratios.back(), c.bound, median <= c.bound ? "ok" : "OVER",
      r.lostRounds > 0 ? (" (" + std::to_string(r.lostRounds) + " rounds lost files)").c_str()
                       : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::stoi(argv[1])) : 120;
  std::vector<std::string> wantedCases(argv + std::min(argc, 2), argv + argc);
  auto wanted = [&](const std::string& name) {
    if (wantedCases.empty()) return true;
    return std::any_of(wantedCases.begin(), wantedCases.end(),
                       [&](const std::string& w) { return name.rfind(w, 0) == 0; });
  };
  if (geteuid() != 0) {
    std::printf("LinkBench skipped: network namespaces need root\n");
    return 0;
  }
  for (const char* tool : {"/usr/bin/vde_switch", "/usr/bin/wirefilter"}) {
    if (access(tool, X_OK) != 0) {
      std::printf("LinkBench skipped: %s is missing (Debian package vde2)\n", tool);
      return 0;
    }
  }
  for (const char* tool : {"/usr/bin/lftp", "/usr/bin/sftp", "/usr/sbin/sshd", "/usr/bin/ip"}) {
    if (access(tool, X_OK) != 0) {
      std::printf("LinkBench skipped: %s is missing\n", tool);
      return 0;
    }
  }
  if (std::system("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0) {
    std::printf("LinkBench skipped: pyftpdlib is missing (python3-pyftpdlib)\n");
    return 0;
  }

  const fs::path dir = fs::temp_directory_path() / ("vx-link-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "local/tree");
  fs::create_directories(dir / "ftp");
  fs::create_directories(dir / "sftp");
  fs::create_directories(dir / "home/.ssh");
  for (int i = 0; i < files; ++i) {
    const fs::path file = dir / "local/tree" / Relative(i);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << Content(i);
  }
  int status = 1;
  {
    Link link;
    link.folder = dir;
    std::atexit(&EndLeftovers);  // a failed transfer exits at once
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, &OnStop);
    if (!link.Start() || !EnterNamespace(link.client)) {
      std::fprintf(stderr, "LinkBench: the link could not be made\n");
      fs::remove_all(dir);
      return 2;
    }

    // The servers, in the server namespace.
    // pyftpdlib logs every command on its standard error.
    const Server ftp{Spawn({"ip", "netns", "exec", link.server, "sh", "-c",
                            "exec /usr/bin/python3 -m pyftpdlib -i " + std::string(kServerAddress) +
                                " -p " + std::to_string(kFtpPort) + " -w -d '" +
                                (dir / "ftp").string() + "' -u vx -P vx 2>/dev/null"},
                           -1),
                     std::to_string(kFtpPort)};
    const fs::path ssh = dir / "home/.ssh";
    Run("ssh-keygen -q -t ed25519 -N '' -f " + (dir / "host_key").string());
    Run("ssh-keygen -q -t ed25519 -N '' -f " + (ssh / "id_ed25519").string());
    fs::copy_file(ssh / "id_ed25519.pub", dir / "authorized_keys");
    {
      std::ifstream hostKey(dir / "host_key.pub");
      std::string type, key;
      hostKey >> type >> key;
      std::ofstream(ssh / "known_hosts") << kServerAddress << " " << type << " " << key << "\n";
      std::ofstream(dir / "sshd_config")
          << "ListenAddress " << kServerAddress << "\nPort " << kSshPort << "\nHostKey "
          << (dir / "host_key").string() << "\nAuthorizedKeysFile "
          << (dir / "authorized_keys").string()
          << "\nPidFile none\nStrictModes no\nPermitRootLogin yes\nSubsystem sftp "
             "internal-sftp\nLogLevel ERROR\nUsePAM no\nPasswordAuthentication no\n"
             "KbdInteractiveAuthentication no\n";
    }
    fs::create_directories("/run/sshd");
    const Server sshd{
        Spawn({"ip", "netns", "exec", link.server, "sh", "-c",
               "exec /usr/sbin/sshd -D -e -f '" + (dir / "sshd_config").string() + "' 2>/dev/null"},
              -1),
        std::to_string(kSshPort)};
    Leave(ftp.pid);
    Leave(sshd.pid);
    setenv("HOME", (dir / "home").c_str(), 1);
    if (!WaitForPort(kFtpPort) || !WaitForPort(kSshPort)) {
      std::fprintf(stderr, "LinkBench: the servers did not start\n");
      Stop(ftp);
      Stop(sshd);
      fs::remove_all(dir);
      return 2;
    }
    std::vector<double> handshakes;
    for (int i = 0; i < 9; ++i) handshakes.push_back(Handshake(kFtpPort));
    std::sort(handshakes.begin(), handshakes.end());

    const std::string runner = VX_PROGRAM_FOLDER "/Vxexec.exe";
    const std::string local = (dir / "local/tree").string();
    const std::string back = (dir / "local/back").string();
    const std::string ftpHead = "Host=\"" + std::string(kServerAddress) +
                                "\"\r\nPort=" + std::to_string(kFtpPort) +
                                "\r\nUser=\"vx\"\r\nPassword=\"vx\"\r\nbinary\r\nconnect\r\n";
    const std::string sftpHead =
        "Host=\"sftp://" + std::string(kServerAddress) + "\"\r\nUser=\"root\"\r\nconnect\r\n";
    const std::string sftpTree = (dir / "sftp/tree").string();
    auto script = [&](const std::string& name, const std::string& head,
                      const std::string& statement) {
      const fs::path path = dir / name;
      std::ofstream(path, std::ios::binary) << head << statement << "\r\ndisconnect\r\n";
      return path.string();
    };
    auto batch = [&](const std::string& name, const std::string& line) {
      const fs::path path = dir / name;
      std::ofstream(path) << line << "\n";
      return std::vector<std::string>{"sftp",
                                      "-q",
                                      "-o",
                                      "UserKnownHostsFile=" + (ssh / "known_hosts").string(),
                                      "-i",
                                      (ssh / "id_ed25519").string(),
                                      "-b",
                                      path.string(),
                                      std::string("root@") + kServerAddress};
    };
    const std::string lftpOpen =
        "open -u vx,vx -p " + std::to_string(kFtpPort) + " " + kServerAddress + "; ";
    auto lftp = [&](const std::string& command) {
      return std::vector<std::string>{"lftp", "-c", lftpOpen + command};
    };

    std::vector<Case> cases;
    for (const char* parallel : {"1", "16"}) {
      const std::string p = parallel;
      const std::string suffix = p == "1" ? "" : " --parallel " + p;
      cases.push_back({"FTP SENDTREE" + suffix,
                       "lftp mirror -R" + (p == "1" ? "" : " -P " + p),
                       p == "1" ? 0.8 : 1.0,
                       {runner, "--parallel", p,
                        script("up" + p + ".ftp", ftpHead, "sendtree \"" + local + "\" \"/tree\"")},
                       lftp("mirror -R --parallel=" + p + " " + local + " /tree"),
                       dir / "ftp/tree"});
      cases.push_back({"FTP GETTREE" + suffix,
                       "lftp mirror" + (p == "1" ? "" : " -P " + p),
                       p == "1" ? 0.8 : 1.0,
                       {runner, "--parallel", p,
                        script("down" + p + ".ftp", ftpHead, "gettree \"/tree\" \"" + back + "\"")},
                       lftp("mirror --parallel=" + p + " /tree " + back),
                       back});
    }
    cases.push_back(
        {"SFTP SENDTREE",
         "sftp -b put -r",
         0.5,
         {runner, script("up.sftp", sftpHead, "sendtree \"" + local + "\" \"" + sftpTree + "\"")},
         batch("up.batch", "put -r " + local + " " + sftpTree),
         dir / "sftp/tree"});
    cases.push_back(
        {"SFTP GETTREE",
         "sftp -b get -r",
         0.5,
         {runner, script("down.sftp", sftpHead, "gettree \"" + sftpTree + "\" \"" + back + "\"")},
         batch("down.batch", "get -r " + sftpTree + " " + back),
         back});
    std::erase_if(cases, [&](const Case& c) { return !wanted(c.name); });

    std::printf(
        "%d files of 4 KB over a link of %.1f ms round trip (TCP handshakes: min %.1f / median "
        "%.1f / max %.1f ms), %d rounds\n",
        files, Median(handshakes), handshakes.front(), Median(handshakes), handshakes.back(),
        Rounds());
    std::fflush(stdout);

    // The trees the downloads fetch, on each server.
    fs::copy(dir / "local/tree", dir / "ftp/tree", fs::copy_options::recursive);
    auto transfer = [&](const Case& c, const std::vector<std::string>& command) {
      const bool download = c.target == fs::path(back);
      if (download) {
        // The downloads read what the uploads of the round left; put the tree back whole.
        for (const fs::path& remote : {dir / "ftp/tree", dir / "sftp/tree"}) {
          if (!Whole(remote, files)) {
            fs::remove_all(remote);
            fs::copy(dir / "local/tree", remote, fs::copy_options::recursive);
          }
        }
      }
      fs::remove_all(c.target);
      sync();
      const double seconds = Time(command);
      return Whole(c.target, files) ? seconds : -1;
    };
    std::vector<Result> results(cases.size());
    for (int round = 0; round < Rounds(); ++round) {
      for (std::size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        Result& r = results[n];
        double o = 0, t = 0;
        if (round % 2 == 0) o = transfer(c, c.ours);
        t = transfer(c, c.theirs);
        if (round % 2 != 0) o = transfer(c, c.ours);
        if (o < 0 || t < 0) {
          ++r.lostRounds;
          std::printf("  %s round %d did not arrive whole (%s), not counted\n", c.name.c_str(),
                      round + 1, o < 0 ? "runner" : c.peer.c_str());
          continue;
        }
        r.ratios.push_back(o / t);
        r.oursTimes.push_back(o);
        r.theirTimes.push_back(t);
        std::printf("  round %d %-26s runner %6.2f s, %s %6.2f s\n", round + 1, c.name.c_str(), o,
                    c.peer.c_str(), t);
        std::fflush(stdout);
      }
    }
    status = 0;
    for (std::size_t n = 0; n < cases.size(); ++n) {
      Print(cases[n], results[n]);
      if (results[n].ratios.empty() || Median(results[n].ratios) > cases[n].bound) status = 1;
    }
    Stop(ftp);
    Stop(sshd);
  }
  // The switches remove their files as they end.
  std::error_code ec;
  for (int i = 0; i < 50 && (fs::remove_all(dir, ec), ec); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return status;
}
