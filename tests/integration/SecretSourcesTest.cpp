// A password kept outside the script, as a scheduler supplies it: from the environment or a
// mounted file, through the real runner against a real FTP server (Debian's pyftpdlib).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

TEST(SecretSources, APasswordFromTheEnvironmentOrAFileLogsInAndNeverShows) {
  const fs::path dir = fs::temp_directory_path() / ("vx-secrets-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "server");
  const std::string password = "Fr0m-0uts1de!";
  Child server({"/usr/bin/python3", VX_FIXTURES "/ftp_server.py", (dir / "server").string(),
                "tester", password});
  const std::string port = server.FirstLine();
  ASSERT_FALSE(port.empty()) << "the test FTP server did not start";
  WriteAll(dir / "secret", password + "\n");  // as `echo` writes it
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ::setenv("VX_TEST_FTP_PASSWORD", password.c_str(), 1);
  const struct {
    const char* what;
    std::string value;
    int code;
    const char* said;
  } cases[] = {
      {"the environment", "%%ENV:VX_TEST_FTP_PASSWORD%%", 0, "==== exit code 0"},
      {"a file", "%%FILE:" + (dir / "secret").string() + "%%", 0, "==== exit code 0"},
      {"a variable that is not set", "%%ENV:VX_TEST_NOT_SET%%", 3,
       "the environment has no variable VX_TEST_NOT_SET"},
      {"a file that is not there", "%%FILE:" + (dir / "none").string() + "%%", 3,
       "no readable file of at most 64 KB there"},
      // A FIFO would never end: it is no file to read a secret from.
      {"a FIFO", "%%FILE:" + (dir / "fifo").string() + "%%", 3,
       "no readable file of at most 64 KB there"},
  };
  for (const auto& c : cases) {
    WriteAll(dir / "job.ftp",
             "HOST=\"127.0.0.1\"\r\nPORT=" + port + "\r\nUSER=\"tester\"\r\nPASSWORD=\"" + c.value +
                 "\"\r\nTIMEOUT=10\r\nCONNECT\r\nMESSAGE \"" + c.value + "\"\r\nDISCONNECT\r\n");
    fs::remove(dir / "job.History.Txt");
    Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", (dir / "job.ftp").string()});
    std::string output;
    const int code = run.Finish(output);
    const std::string log = ReadAll(dir / "job.History.Txt");
    EXPECT_EQ(code, c.code) << c.what << "\n" << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << c.what << "\n" << log;
    // Neither the log nor the console ever shows the secret.
    EXPECT_EQ(log.find(password), std::string::npos) << c.what << "\n" << log;
    EXPECT_EQ(output.find(password), std::string::npos) << c.what;
  }
  ::unsetenv("VX_TEST_FTP_PASSWORD");
  fs::remove_all(dir);
}
