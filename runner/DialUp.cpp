#include "runner/DialUp.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

bool HasDefaultRoute(std::string_view table) {
  std::istringstream in{std::string(table)};
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    if (iface == "lo" || destination != "00000000") continue;
    if (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) return true;  // RTF_UP
  }
  return false;
}

bool IsOnline() {
  std::ifstream in("/proc/net/route");
  std::stringstream text;
  text << in.rdbuf();
  return HasDefaultRoute(text.str());
}

DialUpLink::~DialUpLink() { HangUp(); }

std::string DialUpLink::Dial(const std::string& peer, const std::string& user,
                             const std::string& password, int timeoutSeconds) {
  std::vector<std::string> args = {"pppd", "call", peer, "nodetach"};
  if (!user.empty()) args.insert(args.end(), {"user", user});
  int pipeFds[2] = {-1, -1};
  if (!password.empty()) {
    if (pipe(pipeFds) != 0) return std::string("cannot make a pipe: ") + std::strerror(errno);
    fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
    args.insert(args.end(), {"plugin", "passwordfd.so", "passwordfd", std::to_string(pipeFds[0])});
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "pppd", nullptr, nullptr, argv.data(), environ);
  if (pipeFds[0] >= 0) {
    close(pipeFds[0]);
    if (spawned == 0) {
      const std::string line = password + "\n";
      [[maybe_unused]] const ssize_t written = write(pipeFds[1], line.data(), line.size());
    }
    close(pipeFds[1]);
  }
  if (spawned != 0) return std::string("cannot start pppd: ") + std::strerror(spawned);
  m_pid = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_pid = -1;
      return "pppd ended with exit status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
             " before the link came up";
    }
    if (IsOnline()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  HangUp();
  return "the link did not come up within " + std::to_string(timeoutSeconds) + " seconds";
}

bool DialUpLink::HangUp() {
  if (m_pid <= 0) return false;
  kill(m_pid, SIGTERM);
  for (int i = 0; i < 40; ++i) {
    if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
      m_pid = -1;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(m_pid, SIGKILL);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
  return true;
}
