// The server fixtures end their servers with them: when the test ends them (SIGTERM), and when
// they are killed outright, so no server outlives the test that started it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

bool PortAnswers(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answers = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return answers;
}

bool PortClosesWithin(int port, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (PortAnswers(port)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

TEST(FixtureLifetime, ServersEndWithTheirFixtureHoweverItEnds) {
  const fs::path dir = fs::temp_directory_path() / ("vx-fixtures-" + std::to_string(getpid()));
  for (const char* fixture : {"vsftpd_server.py", "sftp_server.py"}) {
    for (const bool killed : {false, true}) {
      SCOPED_TRACE(std::string(fixture) +
                   (killed ? " killed with SIGKILL" : " ended with SIGTERM"));
      fs::remove_all(dir);
      auto server = std::make_unique<Child>(std::vector<std::string>{
          "/usr/bin/python3", std::string(VX_FIXTURES "/") + fixture, (dir / "server").string()});
      const std::string port = server->FirstLine();
      ASSERT_FALSE(port.empty()) << fixture << " did not start";
      ASSERT_TRUE(PortAnswers(std::stoi(port)));
      if (killed) kill(server->Pid(), SIGKILL);
      server.reset();  // ends it with SIGTERM (a killed one is only reaped)
      EXPECT_TRUE(PortClosesWithin(std::stoi(port), std::chrono::seconds(5)))
          << "the server still listens on " << port << " after its fixture ended";
    }
  }
  std::error_code ec;
  fs::permissions(dir / "server/root", fs::perms::owner_all, ec);
  fs::remove_all(dir);
}
