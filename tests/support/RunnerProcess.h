#pragma once

// Running the built programs (the runner, the test servers) as child processes, and the files
// they read and write.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A child process whose standard output the test reads.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, const std::string& input = {},
                 const std::string& folder = {}) {
    int out[2];
    int in[2];
    if (pipe(out) != 0 || pipe(in) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + argv[0]);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    if (!input.empty()) {
      // A child that ended before it read its input (a script refused before it runs) leaves
      // the pipe without a reader: the write fails, and its SIGPIPE, held back here, is taken
      // rather than end the test.
      sigset_t pipeSignal, before;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
      const ssize_t n = write(in[1], input.data(), input.size());
      if (n < 0 && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    close(in[1]);
    m_out = out[0];
  }
  ~Child() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
  }

  // The first line of output, waiting up to ten seconds.
  std::string FirstLine() {
    std::string line;
    char c;
    pollfd p{m_out, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(m_out, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

  // Everything it writes until it ends, and its exit code.
  int Finish(std::string& output) {
    char buffer[4096];
    for (ssize_t n; (n = read(m_out, buffer, sizeof buffer)) > 0;) {
      output.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
};

struct RunResult {
  int code;
  std::string output;
  std::string log;
};

// Runs the built runner on the script, in `folder`, with its parameters and standard input; the
// log it leaves beside the script is read and removed.
inline RunResult RunRunner(const std::filesystem::path& script, std::vector<std::string> params,
                           const std::string& input, const std::filesystem::path& folder) {
  std::vector<std::string> argv = {VX_PROGRAM_FOLDER "/Vxexec.exe", script.string()};
  argv.insert(argv.end(), params.begin(), params.end());
  Child runner(argv, input, folder.string());
  RunResult run;
  run.code = runner.Finish(run.output);
  std::filesystem::path log = script;
  log.replace_extension(".History.Txt");
  run.log = ReadAll(log);
  std::filesystem::remove(log);
  return run;
}

#ifdef VX_FIXTURES
// A test server of tests/fixtures, run by Debian's Python (which has pyftpdlib) with `args`; `port`
// gets the first line it prints, its port, which is empty when it did not start.
inline std::unique_ptr<Child> StartFixtureServer(const std::string& script,
                                                 const std::vector<std::string>& args,
                                                 std::string& port) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(VX_FIXTURES "/") + script};
  argv.insert(argv.end(), args.begin(), args.end());
  auto server = std::make_unique<Child>(argv);
  port = server->FirstLine();
  return server;
}
#endif
