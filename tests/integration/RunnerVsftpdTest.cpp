// The runner against vsftpd, a server without MLST or MFMT that people run: ASCII line ends on
// the server's disk. What it shares with the other servers is in RunnerServersTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

class RunnerVsftpdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-vsftpd-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "local");
    m_server = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (m_dir / "server").string()});
    m_port = m_server->FirstLine();
    ASSERT_FALSE(m_port.empty()) << "vsftpd did not start";
  }
  void TearDown() override {
    m_server.reset();
    std::error_code ec;
    fs::permissions(m_dir / "server/root", fs::perms::owner_all, ec);
    fs::remove_all(m_dir);
  }

  fs::path Pub() const { return m_dir / "server/root/pub"; }
  fs::path Local() const { return m_dir / "local"; }
  std::string L(const char* name) const { return (Local() / name).string(); }
  RunResult Run(const std::string& body) {
    const fs::path script = m_dir / "job.ftp";
    WriteAll(script,
             "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nTimeout=20\r\nconnect\r\n" + body);
    return RunRunner(script, {}, {}, m_dir);
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(RunnerVsftpdTest, AsciiLineEndsRoundTripOnTheServersDisk) {
  WriteAll(Local() / "lf.txt", "one\ntwo\n");
  WriteAll(Local() / "crlf.txt", "three\r\nfour\r\n");
  const RunResult run =
      Run("ascii\r\nsend \"" + L("lf.txt") + "\" \"/pub/lf.txt\"\r\nsend \"" + L("crlf.txt") +
          "\" \"/pub/crlf.txt\"\r\nget \"/pub/lf.txt\" \"" + L("back.txt") + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Pub() / "lf.txt"), "one\ntwo\n");  // the server's own line ends
  EXPECT_EQ(ReadAll(Pub() / "crlf.txt"), "three\nfour\n");
  EXPECT_EQ(ReadAll(Local() / "back.txt"), "one\ntwo\n");
}
