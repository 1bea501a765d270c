// The runner over explicit TLS against vsftpd with its own TLS defaults, as Debian ships it:
// TLS 1.3, and data connections refused unless they resume the control connection's session
// (require_ssl_reuse=YES). Every transfer kind, several runs in a row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

TEST(RunnerVsftpdTls, EveryTransferWorksWhereTheServerRequiresSessionReuse) {
  const fs::path dir = fs::temp_directory_path() / ("vx-vsftpd-tls-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "tree");
  Child server(
      {"/usr/bin/python3", VX_FIXTURES "/vsftpd_server.py", (dir / "server").string(), "--tls"});
  const std::string port = server.FirstLine();
  ASSERT_FALSE(port.empty()) << "vsftpd did not start";
  ::setenv("SSL_CERT_FILE", (dir / "server/cert.pem").c_str(), 1);
  std::string big;
  for (int i = 0; i < 40000; ++i) big += static_cast<char>((i * 7919) % 251);
  WriteAll(dir / "big.bin", big);
  for (int i = 0; i < 25; ++i) {
    WriteAll(dir / "tree" / ("t" + std::to_string(i) + ".bin"), big.substr(0, 1000 + 97 * i));
  }
  std::string body = "Host=\"ftpes://127.0.0.1\"\r\nPort=" + port +
                     "\r\nTimeout=15\r\nconnect\r\nremote-cd \"pub\"\r\n";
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
    EXPECT_EQ(ReadAll(dir / "got.bin"), big);
    EXPECT_EQ(ReadAll(dir / "newer.bin"), big);
    EXPECT_EQ(ReadAll(dir / "resumed.bin"), big);
    for (int i = 0; i < 25; ++i) {
      const std::string name = "t" + std::to_string(i) + ".bin";
      EXPECT_EQ(ReadAll(dir / "back" / name), big.substr(0, 1000 + 97 * i)) << name;
    }
  }
  ::unsetenv("SSL_CERT_FILE");
  fs::remove_all(dir);
}
