// The runner over explicit TLS (ftpes://) against pyftpdlib's TLS handler, with a certificate
// made for the test: what an untrusted certificate or a server without TLS does. Transfers over
// TLS are in RunnerServersTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

class RunnerTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-tls-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "server");
    fs::create_directories(m_dir / "local");
    // The machine's own CA settings would decide otherwise: each test sets its own.
    for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
      unsetenv(variable);
    }
  }
  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  void StartServer(const char* script, std::vector<std::string> args) {
    m_server = StartFixtureServer(script, args, m_port);
    ASSERT_FALSE(m_port.empty()) << "the test FTP server did not start";
  }
  void StartTlsServer() {
    StartServer("ftps_server.py",
                {(m_dir / "server").string(), "tester", "Tls-pass", m_dir.string()});
  }
  std::string Login() const {
    return "Host=\"ftpes://127.0.0.1\"\r\nPort=" + m_port +
           "\r\nUser=\"tester\"\r\nPassword=\"Tls-pass\"\r\nTimeout=20\r\n";
  }
  RunResult Run(const std::string& text) {
    const fs::path script = m_dir / "job.ftp";
    WriteAll(script, text);
    return RunRunner(script, {}, {}, m_dir);
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(RunnerTlsTest, AnUntrustedCertificateIsAConnectFailureNamingIt) {
  StartTlsServer();
  WriteAll(m_dir / "local" / "up.bin", "x");
  const RunResult run = Run(Login() + "connect\r\nsend \"" + (m_dir / "local" / "up.bin").string() +
                            "\" \"up.bin\"\r\n");
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("connecting to ftpes://127.0.0.1"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("certificate"), std::string::npos) << run.log;
  // What to do about it.
  EXPECT_NE(run.log.find("SSL_CERT_FILE"), std::string::npos) << run.log;
  EXPECT_FALSE(fs::exists(m_dir / "server" / "up.bin"));
}

TEST_F(RunnerTlsTest, AServerWithoutTlsIsRefusedUnderFtpes) {
  StartServer("ftp_server.py", {(m_dir / "server").string(), "tester", "Tls-pass"});
  const RunResult run = Run(Login() + "connect\r\n");
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("SSL"), std::string::npos) << run.log;
}

// Implicit TLS through vsftpd (implicit_ssl): ftps:// without a port means 990. Binding 990 needs
// root and a free 990; where the test cannot have it, vsftpd listens on a free port that the
// script names, and the default port is HostAddressTest's to show.
TEST_F(RunnerTlsTest, FtpsWithoutAPortIsImplicitTlsOnPort990ThroughVsftpd) {
  const std::string folder = (m_dir / "server").string();
  m_server = std::make_unique<Child>(std::vector<std::string>{
      "/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", folder, "--implicit", "--port", "990"});
  m_port = m_server->FirstLine();
  if (m_port.empty()) {
    std::cout << "port 990 cannot be bound here: implicit TLS on a free port\n";
    StartServer("vsftpd_server.py", {folder, "--implicit"});
  }
  ASSERT_FALSE(m_port.empty()) << "vsftpd did not start";
  const bool on990 = m_port == "990";
  setenv("SSL_CERT_FILE", (m_dir / "server" / "cert.pem").c_str(), 1);
  WriteAll(m_dir / "server" / "root" / "pub" / "f.txt", "over implicit TLS");
  const fs::path local = m_dir / "local" / "f.txt";
  const RunResult run =
      Run("Host=\"ftps://127.0.0.1\"\r\n" + (on990 ? std::string() : "Port=" + m_port + "\r\n") +
          "Timeout=20\r\nconnect\r\nget \"/pub/f.txt\" \"" + local.string() + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(local), "over implicit TLS");
  std::error_code ec;
  fs::permissions(m_dir / "server" / "root", fs::perms::owner_all, ec);
}

// The wrong one of the two TLS schemes fails with a hint of the other: ftps:// meets explicit
// TLS's plain greeting ("wrong version number"), and ftpes:// waits for a greeting that a server of
// implicit TLS never sends.
TEST_F(RunnerTlsTest, TheWrongTlsSchemeSuggestsTheOther) {
  const struct {
    const char* option;
    const char* scheme;
    const char* hint;
  } cases[] = {{"--tls", "ftps://", "write ftpes://"}, {"--implicit", "ftpes://", "write ftps://"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scheme);
    const fs::path folder = m_dir / (c.option + 2);
    StartServer("vsftpd_server.py", {folder.string(), c.option});
    setenv("SSL_CERT_FILE", (folder / "cert.pem").c_str(), 1);
    const RunResult run = Run("Host=\"" + std::string(c.scheme) + "127.0.0.1\"\r\nPort=" + m_port +
                              "\r\nTimeout=3\r\nconnect\r\n");
    EXPECT_EQ(run.code, 3) << run.log;
    EXPECT_NE(run.log.find(c.hint), std::string::npos) << run.log;
    m_server.reset();
    std::error_code ec;
    fs::permissions(folder / "root", fs::perms::owner_all, ec);
  }
}
