// Appends and resumes that never write a byte twice, and one writer for each local file: the runner
// against pyftpdlib servers that cut a transfer off part way, and against other runs of itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "tester";
constexpr char kPassword[] = "Pa55-word!";

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// The hidden files the runner leaves beside its targets while it works on them.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".vxpart-") != std::string::npos || name.find(".vxlock") != std::string::npos) {
      out.push_back(name);
    }
  }
  return out;
}

// Waits up to ten seconds for `ready`.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

class RunnerAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-append-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Server());
    fs::create_directories(Local());
  }
  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  void StartServer(const char* script, std::vector<std::string> args) {
    args.insert(args.begin(), {Server().string(), kUser, kPassword});
    m_server = StartFixtureServer(script, args, m_port);
    ASSERT_FALSE(m_port.empty()) << "the test FTP server did not start";
  }

  fs::path Server() const { return m_dir / "server"; }
  fs::path Local() const { return m_dir / "local"; }
  std::string Login(int timeout = 20) const {
    return "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nUser=\"" + kUser + "\"\r\nPassword=\"" +
           kPassword + "\"\r\nTimeout=" + std::to_string(timeout) + "\r\n";
  }
  fs::path Script(const std::string& name, const std::string& body) const {
    const fs::path script = m_dir / "scripts" / name;
    WriteAll(script, body);
    return script;
  }
  // Runs the script with the runner's options before it; the output is the log.
  int Run(const fs::path& script, std::vector<std::string> options, std::string& output) const {
    options.insert(options.begin(), VX_PROGRAM_FOLDER "/Vxexec.exe");
    options.push_back(script.string());
    Child runner(options, {}, m_dir.string());
    return runner.Finish(output);
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

// A data connection reset after 1 MB of a 3 MB append, either way: with retries the target ends
// as what it held and the whole file after it, each byte once; without, the run fails and the
// target holds what it held and a part of the file, never more.
TEST_F(RunnerAppendTest, AnAppendCutOffEndsWholeOrFailsWithAPartAndNeverMore) {
  const std::string old = RandomBytes(500'000, 1);
  const std::string added = RandomBytes(3'000'000, 2);
  for (const bool send : {true, false}) {
    for (const char* retries : {"2", "0"}) {
      SCOPED_TRACE(std::string(send ? "APPEND-SEND" : "APPEND-GET") + ", --retry " + retries);
      StartServer("reset_ftp_server.py", {"1000000"});
      const fs::path target = send ? Server() / "log.bin" : Local() / "log.bin";
      WriteAll(target, old);
      WriteAll(send ? Local() / "more.bin" : Server() / "more.bin", added);
      const fs::path script = Script(
          "append.ftp",
          Login() + "binary\r\nconnect\r\n" +
              (send ? "append-send \"" + (Local() / "more.bin").string() + "\" \"log.bin\"\r\n"
                    : "append-get \"more.bin\" \"" + target.string() + "\"\r\n"));
      std::string output;
      const int code = Run(script, {"--retry", retries}, output);
      const std::string now = ReadAll(target);
      if (std::string(retries) == "2") {
        EXPECT_EQ(code, 0) << output;
        EXPECT_TRUE(now == old + added) << now.size() << " bytes\n" << output;
        EXPECT_NE(output.find("attempt 1 of 3 failed"), std::string::npos) << output;
        EXPECT_NE(output.find("continued at byte "), std::string::npos) << output;
        EXPECT_NE(output.find("(500000 + 3000000 = 3500000 bytes"), std::string::npos) << output;
      } else {
        EXPECT_EQ(code, 1) << output;
        EXPECT_NE(output.find("-> FAILED"), std::string::npos) << output;
        EXPECT_LT(now.size(), old.size() + added.size()) << output;
        EXPECT_TRUE(StartsWith(old + added, now)) << now.size() << " bytes\n" << output;
        if (send) {
          EXPECT_EQ(now.size(), old.size() + 1'000'000) << output;
        }
      }
      EXPECT_EQ(Leftovers(Local()), std::vector<std::string>{});
    }
  }
}

// In ASCII mode the sizes cannot tell what arrived: an append that moved data is not tried again,
// and the target holds at most what it held and the file after it.
TEST_F(RunnerAppendTest, AnAsciiAppendThatMovedDataIsNotTriedAgain) {
  std::string lines;
  for (int i = 0; i < 200'000; ++i) lines += "line " + std::to_string(i) + "\n";
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "APPEND-SEND" : "APPEND-GET");
    StartServer("reset_ftp_server.py", {"300000"});
    const fs::path target = send ? Server() / "log.txt" : Local() / "log.txt";
    WriteAll(target, "old\n");
    WriteAll(send ? Local() / "more.txt" : Server() / "more.txt", lines);
    const fs::path script =
        Script("ascii.ftp",
               Login() + "ascii\r\nconnect\r\n" +
                   (send ? "append-send \"" + (Local() / "more.txt").string() + "\" \"log.txt\"\r\n"
                         : "append-get \"more.txt\" \"" + target.string() + "\"\r\n"));
    std::string output;
    EXPECT_EQ(Run(script, {"--retry", "2"}, output), 1) << output;
    EXPECT_NE(output.find("not tried again, so that nothing is added twice: in ASCII mode"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("attempt 1"), std::string::npos) << output;
    const std::string now = ReadAll(target);
    EXPECT_TRUE(StartsWith("old\n" + lines, now)) << now.size() << " bytes";
    EXPECT_LT(now.size(), lines.size());
  }
}

// RESUME-GET onto a local file larger than the remote one is no complete file: it fails and the
// file stays as it is. One of the same size is complete.
TEST_F(RunnerAppendTest, ResumingOntoALargerLocalFileFails) {
  StartServer("ftp_server.py", {});
  const std::string data = RandomBytes(100'000, 4);
  WriteAll(Server() / "a.bin", data);
  for (const auto& [local, code, said] :
       {std::tuple{data + "more", 1, "is larger than the remote file /a.bin (100000 bytes)"},
        std::tuple{data, 0, "already complete (100000 bytes)"}}) {
    WriteAll(Local() / "a.bin", local);
    const fs::path script =
        Script("resume.ftp", Login() + "binary\r\nconnect\r\nresume-get \"a.bin\" \"" +
                                 (Local() / "a.bin").string() + "\"\r\n");
    std::string output;
    EXPECT_EQ(Run(script, {}, output), code) << output;
    EXPECT_NE(output.find(said), std::string::npos) << output;
    EXPECT_EQ(ReadAll(Local() / "a.bin"), local);
  }
}

// Two runs resume the same file at once: one writes it, the other waits and then finds it
// complete; the file ends as the remote one, byte for byte.
TEST_F(RunnerAppendTest, TwoRunsResumingOneFileWriteItOnce) {
  StartServer("ftp_server.py", {"1000000"});  // 1 MB/s: the first run takes about 2 s
  const std::string data = RandomBytes(2'500'000, 5);
  WriteAll(Server() / "big.bin", data);
  WriteAll(Local() / "big.bin", data.substr(0, 300'000));
  const std::string body = Login() + "binary\r\nconnect\r\nresume-get \"big.bin\" \"" +
                           (Local() / "big.bin").string() + "\"\r\n";
  const fs::path first = Script("first.ftp", body);
  const fs::path second = Script("second.ftp", body);
  Child a({VX_PROGRAM_FOLDER "/Vxexec.exe", first.string()}, {}, m_dir.string());
  Child b({VX_PROGRAM_FOLDER "/Vxexec.exe", second.string()}, {}, m_dir.string());
  std::string outA;
  std::string outB;
  EXPECT_EQ(a.Finish(outA), 0) << outA;
  EXPECT_EQ(b.Finish(outB), 0) << outB;
  EXPECT_TRUE(ReadAll(Local() / "big.bin") == data);
  // One resumed at the byte the file held; the other found it complete.
  const std::string both = outA + outB;
  EXPECT_NE(both.find("resumed at byte 300000; now 2500000 bytes"), std::string::npos) << both;
  EXPECT_NE(both.find("already complete (2500000 bytes)"), std::string::npos) << both;
  EXPECT_EQ(Leftovers(Local()), std::vector<std::string>{});
}

// A run that waits longer than TIMEOUT for another run's file fails naming that run; a stop ends
// the wait at once; a run killed outright holds nothing afterwards.
TEST_F(RunnerAppendTest, AWaitForAnotherRunsFileEndsNamingItOnAStopOrAfterAKill) {
  StartServer("ftp_server.py", {"200000"});  // 200 KB/s: 2 MB take ten seconds
  const std::string data = RandomBytes(2'000'000, 6);
  WriteAll(Server() / "slow.bin", data);
  const std::string get =
      "binary\r\nconnect\r\nget \"slow.bin\" \"" + (Local() / "slow.bin").string() + "\"\r\n";
  const fs::path holderScript = Script("holder.ftp", Login() + get);
  auto holding = [this] { return fs::exists(Local() / ".slow.bin.vxlock"); };
  {
    Child holder({VX_PROGRAM_FOLDER "/Vxexec.exe", holderScript.string()}, {}, m_dir.string());
    ASSERT_TRUE(WaitFor(holding));
    // After TIMEOUT, a failure that names the run holding the file.
    std::string output;
    EXPECT_EQ(Run(Script("late.ftp", Login(1) + get), {}, output), 1) << output;
    EXPECT_NE(output.find("is being written by another run (pid " + std::to_string(holder.Pid()) +
                          ", script " + holderScript.string() + "); waited 1 s (TIMEOUT)"),
              std::string::npos)
        << output;
    // A stop while it waits.
    Child waiter({VX_PROGRAM_FOLDER "/Vxexec.exe", Script("waiter.ftp", Login() + get).string()},
                 {}, m_dir.string());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto stopped = std::chrono::steady_clock::now();
    kill(waiter.Pid(), SIGTERM);
    EXPECT_EQ(waiter.Finish(output), 5) << output;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
    // The holder killed outright: its lock goes with it.
    kill(holder.Pid(), SIGKILL);
  }
  EXPECT_EQ(ReadAll(Local() / "slow.bin"), "") << "the killed run left a file under its name";
  m_server.reset();
  StartServer("ftp_server.py", {});
  std::string output;
  EXPECT_EQ(Run(Script("after.ftp", Login(1) + get), {}, output), 0) << output;
  EXPECT_TRUE(ReadAll(Local() / "slow.bin") == data);
  EXPECT_FALSE(holding());
}

// GET, APPEND-GET and trees wait for the lock another program holds on their file, and fail
// naming it; the other files of a tree go on.
TEST_F(RunnerAppendTest, EveryDownloadLocksItsLocalFile) {
  StartServer("ftp_server.py", {});
  WriteAll(Server() / "one.bin", "one");
  WriteAll(Server() / "tree/two.bin", "two");
  WriteAll(Server() / "tree/three.bin", "three");
  struct Case {
    const char* statement;
    fs::path locked;
  };
  const Case cases[] = {
      {"get \"one.bin\" \"{L}/one.bin\"", Local() / "one.bin"},
      {"append-get \"one.bin\" \"{L}/one.bin\"", Local() / "one.bin"},
      {"resume-get \"one.bin\" \"{L}/one.bin\"", Local() / "one.bin"},
      {"gettree \"tree\" \"{L}/tree\"", Local() / "tree/two.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    fs::remove_all(Local());
    fs::create_directories(Local() / "tree");
    // Another program's lock, as a run writes it.
    const fs::path lockFile =
        c.locked.parent_path() / ("." + c.locked.filename().string() + ".vxlock");
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const std::string holder = "Vxexec.exe lock\npid 4242\nscript /elsewhere/job.ftp\n";
    ASSERT_EQ(write(fd, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
    std::string statement = c.statement;
    statement.replace(statement.find("{L}"), 3, Local().string());
    std::string output;
    EXPECT_EQ(Run(Script("locked.ftp", Login(1) + "binary\r\nconnect\r\n" + statement + "\r\n"), {},
                  output),
              1)
        << output;
    close(fd);
    EXPECT_NE(output.find("is being written by another run (pid 4242, script "
                          "/elsewhere/job.ftp); waited 1 s (TIMEOUT)"),
              std::string::npos)
        << output;
    EXPECT_FALSE(fs::exists(c.locked)) << "written while locked";
    if (c.locked.parent_path() == Local() / "tree") {
      EXPECT_EQ(ReadAll(Local() / "tree/three.bin"), "three") << output;
    }
  }
}
