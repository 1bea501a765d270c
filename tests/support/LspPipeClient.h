#pragma once

// vxls as an editor runs it: the real program, its standard input and output as pipes, messages
// framed with Content-Length.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lsp/MessageReader.h"

// A running vxls with its standard input and output as pipes.
class Client {
 public:
  Client() {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(VX_PROGRAM_FOLDER "/vxls", "vxls", nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_to = in[1];
    m_from = out[0];
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Client() {
    ::close(m_to);
    ::close(m_from);
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }

  void SendRaw(const std::string& bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(m_to, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void Send(const nlohmann::json& message) const {
    const std::string body = message.dump();
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }
  void Request(int id, const std::string& method,
               const nlohmann::json& params = nlohmann::json::object()) const {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
  }
  void Notify(const std::string& method,
              const nlohmann::json& params = nlohmann::json::object()) const {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }

  // The next message from the server; a null json after 10 s without one.
  nlohmann::json Receive() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      if (std::optional<MessageReader::Message> m = m_reader.Next())
        return nlohmann::json::parse(m->body);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return nullptr;
      pollfd p{m_from, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return nullptr;
      char buffer[4096];
      const ssize_t n = ::read(m_from, buffer, sizeof buffer);
      if (n <= 0) return nullptr;
      m_reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
  }

  // The exit code, once the server ended.
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Initialize(const nlohmann::json& options = {{"dialEntries", {"Office"}}}) {
    const nlohmann::json answer =
        InitializeWith({{"processId", nullptr}, {"initializationOptions", options}});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
  }
  // The answer to "initialize" with these parameters.
  nlohmann::json InitializeWith(const nlohmann::json& params) {
    Request(1, "initialize", params);
    const nlohmann::json answer = Receive();
    Notify("initialized");
    return answer;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1;
  int m_from = -1;
  MessageReader m_reader;
};
