// The runner over explicit TLS against servers with their own TLS defaults, as Debian ships them:
// vsftpd (require_ssl_reuse=YES) and proftpd's mod_tls both negotiate TLS 1.3 and refuse a data
// connection that does not resume the control connection's session. Every transfer kind,
// several runs in a row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

// Runs every kind of transfer three times through the server that `fixture` starts (its
// certificate in dir/server/cert.pem), logging in with `login`; the remote folder is `folder`.
void EveryTransferThrough(const std::string& name, std::vector<std::string> fixture,
                          const std::string& login, const std::string& folder) {
  const fs::path dir =
      fs::temp_directory_path() / ("vx-tls-reuse-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree");
  fixture.insert(fixture.begin() + 2, (dir / "server").string());
  Child server(fixture);
  const std::string port = server.FirstLine();
  ASSERT_FALSE(port.empty()) << name << " did not start";
  ::setenv("SSL_CERT_FILE", (dir / "server/cert.pem").c_str(), 1);
  std::string big;
  for (int i = 0; i < 40000; ++i) big += static_cast<char>((i * 7919) % 251);
  WriteAll(dir / "big.bin", big);
  for (int i = 0; i < 25; ++i) {
    WriteAll(dir / "tree" / ("t" + std::to_string(i) + ".bin"), big.substr(0, 1000 + 97 * i));
  }
  std::string body = "Host=\"ftpes://127.0.0.1\"\r\nPort=" + port + "\r\n" + login +
                     "Timeout=15\r\nconnect\r\nremote-cd \"" + folder + "\"\r\n";
  for (int i = 0; i < 10; ++i) {
    body += "send \"" + (dir / "big.bin").string() + "\" \"f" + std::to_string(i) + ".bin\"\r\n";
    body += "get \"f" + std::to_string(i) + ".bin\" \"" + (dir / "got.bin").string() + "\"\r\n";
  }
  body += "sendtree \"" + (dir / "tree").string() + "/*\" \"tr\"\r\n";
  body += "gettree \"tr/*\" \"" + (dir / "back").string() + "\"\r\n";
  body += "getifnewer \"f1.bin\" \"" + (dir / "newer.bin").string() + "\"\r\n";
  body += "resume-get \"f2.bin\" \"" + (dir / "resumed.bin").string() + "\"\r\ndisconnect\r\n";
  for (int run = 0; run < 3; ++run) {
    fs::remove_all(dir / "back");
    fs::remove(dir / "newer.bin");
    fs::remove(dir / "resumed.bin");
    WriteAll(dir / "job.ftp", body);
    const RunResult result = RunRunner(dir / "job.ftp", {}, {}, dir);
    ASSERT_EQ(result.code, 0) << "run " << run << "\n" << result.log;
    EXPECT_EQ(result.log.find("FAILED"), std::string::npos) << result.log;
    // Every data connection resumed the control connection's session: no TLS 1.2 fallback.
    EXPECT_EQ(result.log.find("goes on over a new connection"), std::string::npos) << result.log;
    EXPECT_EQ(ReadAll(dir / "got.bin"), big);
    EXPECT_EQ(ReadAll(dir / "newer.bin"), big);
    EXPECT_EQ(ReadAll(dir / "resumed.bin"), big);
    for (int i = 0; i < 25; ++i) {
      const std::string file = "t" + std::to_string(i) + ".bin";
      EXPECT_EQ(ReadAll(dir / "back" / file), big.substr(0, 1000 + 97 * i)) << file;
    }
  }
  ::unsetenv("SSL_CERT_FILE");
  fs::remove_all(dir);
}

}  // namespace

TEST(RunnerTlsReuse, EveryTransferWorksThroughVsftpdWithItsDefaults) {
  EveryTransferThrough("vsftpd", {"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", "--tls"}, "",
                       "pub");
}

// A server that refuses every version below TLS 1.3 leaves no way round a data connection that
// does not resume the control connection's session.
TEST(RunnerTlsReuse, EveryTransferWorksThroughVsftpdWithTls13Only) {
  EveryTransferThrough(
      "vsftpd13", {"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", "--tls", "--tls13-only"},
      "", "pub");
}

TEST(RunnerTlsReuse, EveryTransferWorksThroughProftpdWithItsDefaults) {
  // Debian's proftpd-core and vsftpd conflict: ./test.sh unpacks proftpd beside the build.
  fs::path proftpd = VX_PROFTPD_ROOT "/usr/sbin/proftpd";
  if (!fs::exists(proftpd)) proftpd = "/usr/sbin/proftpd";
  if (!fs::exists(proftpd)) {
    GTEST_SKIP() << "no proftpd: neither unpacked in " VX_PROFTPD_ROOT " (./test.sh does that) "
                    "nor installed";
  }
  ::setenv("VX_PROFTPD", proftpd.c_str(), 1);
  EveryTransferThrough("proftpd",
                       {"/usr/bin/python3", VX_FIXTURES "/proftpd_server.py", "tester", "Pro-pass"},
                       "User=\"tester\"\r\nPassword=\"Pro-pass\"\r\n", "/");
}
