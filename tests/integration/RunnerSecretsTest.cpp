// The runner's secrets in every place a run writes to, and in its memory: a URL's password that
// holds the characters a URL uses, masked in the log file, on standard output and standard error
// and in the event stream while the login works; and no core dump once a secret is loaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

// "#", "/", ":" and "@" as written, each of which once ended the masking early.
constexpr char kPassword[] = "p#ss/w:rd@x9";

struct Channels {
  int code = -1;
  std::string out;  // standard output: text lines or events
  std::string err;
  std::string log;
};

}  // namespace

class RunnerSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-secrets-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "server");
    fs::create_directories(m_dir / "local");
  }
  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  // Runs the script with `options`, standard error kept apart from standard output.
  Channels Run(const std::string& text, std::vector<std::string> options) {
    const fs::path script = m_dir / "job.ftp";
    WriteAll(script, text);
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2> \"$0\"",
                                     (m_dir / "stderr").string(), VX_PROGRAM_FOLDER "/Vxexec.exe"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(script.string());
    Child runner(argv, {}, m_dir.string());
    Channels run;
    run.code = runner.Finish(run.out);
    run.err = ReadAll(m_dir / "stderr");
    run.log = ReadAll(m_dir / "job.History.Txt");
    fs::remove(m_dir / "job.History.Txt");
    return run;
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
};

TEST_F(RunnerSecretsTest, AUrlPasswordWithTheCharactersOfAUrlIsMaskedEverywhereAndLogsIn) {
  m_server = std::make_unique<Child>(
      std::vector<std::string>{"/usr/bin/python3", VX_FIXTURES "/ftp_server.py",
                               (m_dir / "server").string(), "bob", kPassword});
  const std::string port = m_server->FirstLine();
  ASSERT_FALSE(port.empty()) << "the test FTP server did not start";
  WriteAll(m_dir / "server" / "f.txt", "served");
  const std::string url = std::string("ftp://bob:") + kPassword + "@127.0.0.1:" + port;
  const std::string script = "Host=\"" + url + "\"\r\nTimeout=20\r\nconnect\r\nget \"/f.txt\" \"" +
                             (m_dir / "local" / "f.txt").string() +
                             "\"\r\ncharvariable a\r\nlet a=\"" + url +
                             "/missing\"\r\nmessage \"%%a%%\"\r\n";
  const std::string shown = "ftp://bob:********@127.0.0.1:" + port;
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"--log-format", "json"}}) {
    SCOPED_TRACE(options.empty() ? "text" : "json");
    const Channels run = Run(script, options);
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(ReadAll(m_dir / "local" / "f.txt"), "served");
    EXPECT_NE(run.log.find("Host=\"" + shown + "\""), std::string::npos) << run.log;
    EXPECT_NE(run.out.find(shown), std::string::npos) << run.out;
    for (const std::string* channel : {&run.out, &run.err, &run.log}) {
      // Neither the whole nor the part behind any of the characters that once ended the mask.
      for (const char* part : {kPassword, "w:rd@x9", "rd@x9", "ss/w", "p#ss"}) {
        EXPECT_EQ(channel->find(part), std::string::npos) << part << " in:\n" << *channel;
      }
    }
    fs::remove(m_dir / "local" / "f.txt");
  }
}

TEST_F(RunnerSecretsTest, AUrlWhosePasswordWouldEndTheUrlIsRefusedWithoutShowingIt) {
  const Channels run =
      Run("Host=\"ftp://bob:sp ace\"pw@127.0.0.1:1\"\r\nTimeout=5\r\nconnect\r\n", {});
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("percent-encoded"), std::string::npos) << run.log;
  for (const std::string* channel : {&run.out, &run.err, &run.log}) {
    EXPECT_EQ(channel->find("sp ace"), std::string::npos) << *channel;
    EXPECT_EQ(channel->find("ace\"pw"), std::string::npos) << *channel;
  }
}

// A core dump would hold the password in clear. SIGABRT asks for one, with no limit on its size;
// the kernel says in the wait status whether it wrote one. A program that may dump shows first
// that this machine writes cores at all (core_pattern and the limits are its own, not the test's).
TEST_F(RunnerSecretsTest, ARunWithASecretLoadedLeavesNoCoreDump) {
  auto abortedDumps = [&](std::vector<std::string> argv, bool runner) {
    std::vector<std::string> shell = {"/bin/sh", "-c", "ulimit -c unlimited && exec \"$@\"", "sh"};
    shell.insert(shell.end(), argv.begin(), argv.end());
    Child child(shell, {}, m_dir.string());
    if (runner) {
      // Waits for the wait to begin, when the password is loaded.
      std::string line;
      do {
        line = child.FirstLine();
      } while (!line.empty() && (line.find("statement-start") == std::string::npos ||
                                 line.find("WAITSECONDS") == std::string::npos));
      EXPECT_FALSE(line.empty()) << "the wait never began";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::kill(child.Pid(), SIGABRT);
    int status = 0;
    EXPECT_EQ(::waitpid(child.Pid(), &status, 0), child.Pid());
    std::string rest;
    child.Finish(rest);  // already reaped: only closes the pipe
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT && WCOREDUMP(status);
  };
  const bool machineDumps = abortedDumps({"/bin/sleep", "30"}, false);
  for (const auto& e : fs::directory_iterator(m_dir)) {
    if (e.path().filename().string().starts_with("core")) fs::remove(e.path());
  }
  if (!machineDumps) GTEST_SKIP() << "this machine writes no core dumps (core_pattern, limits)";

  WriteAll(m_dir / "job.ftp", "Password=\"Core-Secret-42\"\r\nWAITSECONDS \"30\"\r\n");
  EXPECT_FALSE(abortedDumps(
      {VX_PROGRAM_FOLDER "/Vxexec.exe", "--log-format", "json", (m_dir / "job.ftp").string()},
      true));
  for (const auto& e : fs::directory_iterator(m_dir)) {
    EXPECT_FALSE(e.path().filename().string().starts_with("core")) << e.path();
  }
}
