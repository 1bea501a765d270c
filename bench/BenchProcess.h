#pragma once

// Starting the programs that the benchmarks time.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// Starts a program with its standard output on `stdoutFd` (or /dev/null when negative).
inline pid_t Spawn(std::vector<std::string> args, int stdoutFd) {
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
inline double Time(const std::vector<std::string>& args) {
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

// A server fixture, started as a program that prints its port on its first line.
struct Server {
  pid_t pid = -1;
  std::string port;
};

inline Server StartServer(std::vector<std::string> args) {
  const std::string name = args.size() > 1 ? args[1] : args[0];
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(2);
  Server server;
  server.pid = Spawn(std::move(args), pipeFds[1]);
  close(pipeFds[1]);
  char c;
  pollfd p{pipeFds[0], POLLIN, 0};
  while (poll(&p, 1, 20000) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
    server.port.push_back(c);
  }
  close(pipeFds[0]);
  if (server.port.empty()) {
    std::fprintf(stderr, "the server %s did not start\n", name.c_str());
    std::exit(2);
  }
  return server;
}

inline void Stop(const Server& server) {
  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
}
