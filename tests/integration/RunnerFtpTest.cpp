// The runner against a real FTP server on 127.0.0.1: Debian's pyftpdlib with an account and a
// folder of the test's own.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "script/ScrambleText.h"
#include "script/ScriptFile.h"
#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "tester";
constexpr char kPassword[] = "Pa55-word!";

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i < 256 ? i : random());
  return bytes;
}

}  // namespace

class RunnerFtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-runner-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Server());
    fs::create_directories(Local());
    StartServer("ftp_server.py", {Server().string(), kUser, kPassword});
  }

  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  void StartServer(const char* script, std::vector<std::string> args) {
    m_server = StartFixtureServer(script, args, m_port);
    ASSERT_FALSE(m_port.empty()) << "the test FTP server did not start";
  }

  fs::path Server() const { return m_dir / "server"; }
  fs::path Local() const { return m_dir / "local"; }

  // The login lines, then the body, which may use {L} for the local folder.
  std::string Login(const std::string& password = kPassword) const {
    return "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nUser=\"" + kUser + "\"\r\nPassword=\"" +
           password + "\"\r\nTimeout=20\r\n";
  }

  std::string Expand(std::string text) const {
    for (std::size_t at; (at = text.find("{L}")) != std::string::npos;) {
      text.replace(at, 3, Local().string());
    }
    return text;
  }

  RunResult RunScript(const std::string& text, std::vector<std::string> params = {},
                      const std::string& name = "job.ftp", const std::string& input = {}) {
    const fs::path script = m_dir / "scripts" / name;
    WriteAll(script, Expand(text));
    return RunFile(script, std::move(params), input);
  }

  RunResult RunFile(const fs::path& script, std::vector<std::string> params = {},
                    const std::string& input = {}) {
    return RunRunner(script, std::move(params), input, m_dir);
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(RunnerFtpTest, AWrongPasswordIsExitThreeWithTheServersReply) {
  const RunResult run =
      RunScript(Login("not-the-password") + "connect\r\nsend \"{L}/x\" \"x\"\r\n");
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("connect  -> FAILED"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("530"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("not connected"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("not-the-password"), std::string::npos);
  EXPECT_EQ(run.output.find("not-the-password"), std::string::npos);
  EXPECT_NE(run.log.find("==== exit code 3"), std::string::npos);
  EXPECT_EQ(run.log, run.output);  // the console gets the same lines
}

TEST_F(RunnerFtpTest, AsciiModeTranslatesLineEnds) {
  WriteAll(Local() / "mixed.txt", "x\r\ny\n");
  WriteAll(Server() / "crlf.txt", "a\r\nb\r\n");
  const RunResult run = RunScript(Login() +
                                  "connect\r\nascii\r\nsend \"{L}/mixed.txt\" \"a.txt\"\r\n"
                                  "get \"crlf.txt\" \"{L}/a.txt\"\r\n"
                                  "binary\r\nsend \"{L}/mixed.txt\" \"b.txt\"\r\n"
                                  "get \"crlf.txt\" \"{L}/b.txt\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  // Every line ends in CR LF on the wire once, which the server stores as its own line end.
  EXPECT_EQ(ReadAll(Server() / "a.txt"), "x\ny\n");
  EXPECT_EQ(ReadAll(Local() / "a.txt"), "a\nb\n");  // and in LF on this machine
  EXPECT_EQ(ReadAll(Server() / "b.txt"), "x\r\ny\n");
  EXPECT_EQ(ReadAll(Local() / "b.txt"), "a\r\nb\r\n");
}

// A server without MLST is asked for it once a session, and whether a path is a folder is then
// asked by CWD alone.
TEST_F(RunnerFtpTest, AServerWithoutMlstIsNotAskedAgain) {
  const fs::path commands = m_dir / "commands.txt";
  StartServer("nomlst_ftp_server.py", {Server().string(), kUser, kPassword, commands.string()});
  fs::create_directories(Server() / "in");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteAll(Local() / name, name);
  const RunResult run =
      RunScript(Login() +
                "connect\r\nremote-cd \"in\"\r\nsend \"{L}/a.txt\" \"a.txt\"\r\n"
                "send \"{L}/b.txt\" \"b.txt\"\r\nsend \"{L}/c.txt\" \"c.txt\"\r\n");
  ASSERT_EQ(run.code, 0) << run.log;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    EXPECT_EQ(ReadAll(Server() / "in" / name), name);
  }
  const std::string received = ReadAll(commands);
  auto count = [&received](const std::string& verb) {
    std::size_t n = 0;
    for (std::size_t at = received.find("\n" + verb + "\n"); at != std::string::npos;
         at = received.find("\n" + verb + "\n", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("MLST"), 1u) << received;
  // Whether a path is a folder takes one CWD, not SIZE and MDTM first: one for the REMOTE-CD,
  // one for each SEND's target.
  EXPECT_EQ(count("SIZE"), 0u) << received;
  EXPECT_EQ(count("CWD"), 4u) << received;
}

// Once a tree's first upload shows that MFMT works, each upload after it has its time set under
// its temporary name, sent together with the rename that puts it in place. A rename the server
// refuses there (the target is a folder) fails that file alone, and the session goes on.
TEST_F(RunnerFtpTest, ATreesUploadsTakeTheirTimesWithTheirRenames) {
  const fs::path commands = m_dir / "commands.txt";
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "0", commands.string()});
  const std::chrono::sys_seconds when{std::chrono::seconds(1'600'000'000)};
  for (int i = 0; i < 5; ++i) {
    const fs::path file = Local() / "tree" / ("f" + std::to_string(i));
    WriteAll(file, RandomBytes(3000 + i, 10 + i));
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(when + std::chrono::hours(i)));
  }
  WriteAll(Local() / "clash/x", "new x");
  WriteAll(Server() / "up2/x/keep", "kept");
  const RunResult run = RunScript(Login() +
                                  "binary\r\nconnect\r\nsendtree \"{L}/tree\" \"up\"\r\n"
                                  "sendtree \"{L}/clash\" \"up2\"\r\n"
                                  "send \"{L}/tree/f1\" \"after.bin\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  auto seconds = [](const fs::path& p) {
    return std::chrono::floor<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(fs::last_write_time(p)));
  };
  for (int i = 0; i < 5; ++i) {
    const std::string name = "f" + std::to_string(i);
    EXPECT_EQ(ReadAll(Server() / "up" / name), RandomBytes(3000 + i, 10 + i)) << name;
    EXPECT_EQ(seconds(Server() / "up" / name), when + std::chrono::hours(i)) << name;
  }
  EXPECT_EQ(ReadAll(Server() / "up2/x/keep"), "kept");
  EXPECT_EQ(ReadAll(Server() / "after.bin"), RandomBytes(3001, 11));
  EXPECT_NE(run.log.find("x  -> FAILED"), std::string::npos) << run.log;
  for (const auto& e : fs::recursive_directory_iterator(Server())) {
    EXPECT_EQ(e.path().filename().string().find(".vxpart-"), std::string::npos) << e.path();
  }
  // Every upload of the first tree but its first: MFMT of the temporary name, then its rename.
  std::vector<std::string> lines;
  {
    std::ifstream in(commands);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  int timedBeforeRename = 0;
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (!lines[i].starts_with("MFMT ") || lines[i].find(".vxpart-") == std::string::npos) continue;
    const std::string temporary = lines[i].substr(lines[i].rfind(' ') + 1);
    EXPECT_EQ(lines[i + 1], "RNFR " + temporary);
    EXPECT_TRUE(lines[i + 2].starts_with("RNTO ")) << lines[i + 2];
    ++timedBeforeRename;
  }
  EXPECT_EQ(timedBeforeRename, 4 + 1) << ReadAll(commands);  // and the clash's
}

// Where the environment names a proxy (which libcurl would take), no command is sent ahead on
// the connection libcurl keeps: it may be the proxy's. Here the server itself is exempt from the
// proxy, and the uploads take their times after their renames, one command at a time.
TEST_F(RunnerFtpTest, NoCommandGoesAheadWhereTheEnvironmentNamesAProxy) {
  const fs::path commands = m_dir / "commands.txt";
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "0", commands.string()});
  const std::chrono::sys_seconds when{std::chrono::seconds(1'600'000'000)};
  for (int i = 0; i < 3; ++i) {
    const fs::path file = Local() / "tree" / ("f" + std::to_string(i));
    WriteAll(file, RandomBytes(2000 + i, 30 + i));
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(when + std::chrono::hours(i)));
  }
  setenv("all_proxy", "http://127.0.0.1:9", 1);
  setenv("no_proxy", "127.0.0.1", 1);
  const RunResult run =
      RunScript(Login() + "binary\r\nconnect\r\nsendtree \"{L}/tree\" \"up\"\r\n");
  unsetenv("all_proxy");
  unsetenv("no_proxy");
  ASSERT_EQ(run.code, 0) << run.log;
  for (int i = 0; i < 3; ++i) {
    const fs::path file = Server() / "up" / ("f" + std::to_string(i));
    EXPECT_EQ(ReadAll(file), RandomBytes(2000 + i, 30 + i));
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(
                  fs::file_time_type::clock::to_sys(fs::last_write_time(file))),
              when + std::chrono::hours(i));
  }
  const std::string received = ReadAll(commands);
  // Each time set on the file's own name, after its rename.
  std::size_t timed = 0;
  for (std::size_t at = received.find("\nMFMT "); at != std::string::npos;
       at = received.find("\nMFMT ", at + 1)) {
    EXPECT_EQ(received.substr(at, received.find('\n', at + 1) - at).find(".vxpart-"),
              std::string::npos)
        << received;
    ++timed;
  }
  EXPECT_EQ(timed, 3u) << received;
}

// A tree's files are moved on what the folders' listings told of them (size, kind, time): no file
// is looked up on its own (SIZE, MDTM, MLST), and each folder is listed or made once, on one
// connection or several.
TEST_F(RunnerFtpTest, ATreesFilesAreMovedWithoutLookupsOfTheirOwn) {
  const fs::path commands = m_dir / "commands.txt";
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "0", commands.string()});
  const std::chrono::sys_seconds when{std::chrono::seconds(1'500'000'000)};
  const char* folders[] = {"", "a", "a/b", "c"};
  std::vector<fs::path> files;
  for (int i = 0; i < 12; ++i) {
    const fs::path rel = fs::path(folders[i % 4]) / ("f" + std::to_string(i) + ".bin");
    files.push_back(rel);
    for (const fs::path& root : {Server() / "rtree", Local() / "tree"}) {
      WriteAll(root / rel,
               RandomBytes(1000 + 97 * static_cast<std::size_t>(i), static_cast<unsigned>(i)));
      fs::last_write_time(root / rel,
                          fs::file_time_type::clock::from_sys(when + std::chrono::hours(i)));
    }
  }
  auto seconds = [](const fs::path& p) {
    return std::chrono::floor<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(fs::last_write_time(p)));
  };
  for (const char* connections : {"1", "3"}) {
    SCOPED_TRACE(std::string("--parallel ") + connections);
    fs::remove(commands);
    fs::remove_all(Local() / "back");
    fs::remove_all(Server() / "up");
    WriteAll(m_dir / "scripts" / "job.ftp",
             Expand(Login() + "binary\r\nconnect\r\ngettree \"/rtree\" \"{L}/back\"\r\n"
                              "sendtree \"{L}/tree\" \"/up\"\r\n"));
    Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", connections,
               (m_dir / "scripts" / "job.ftp").string()});
    std::string output;
    ASSERT_EQ(run.Finish(output), 0) << output;
    for (const fs::path& rel : files) {
      EXPECT_EQ(ReadAll(Local() / "back" / rel), ReadAll(Server() / "rtree" / rel)) << rel;
      EXPECT_EQ(seconds(Local() / "back" / rel), seconds(Server() / "rtree" / rel)) << rel;
      EXPECT_EQ(ReadAll(Server() / "up" / rel), ReadAll(Local() / "tree" / rel)) << rel;
      EXPECT_EQ(seconds(Server() / "up" / rel), seconds(Local() / "tree" / rel)) << rel;
    }
    std::map<std::string, int> verbs;
    std::ifstream in(commands);
    for (std::string line; std::getline(in, line);) ++verbs[line.substr(0, line.find(' '))];
    const std::string received = ReadAll(commands);
    EXPECT_EQ(verbs["SIZE"], 0) << received;
    EXPECT_EQ(verbs["MDTM"], 0) << received;
    EXPECT_LE(verbs["MLST"], 1) << received;  // SENDTREE's target, once
    EXPECT_EQ(verbs["MLSD"], 4) << received;
    EXPECT_EQ(verbs["MKD"], 4) << received;
    EXPECT_EQ(verbs["RETR"], 12) << received;
    EXPECT_EQ(verbs["STOR"], 12) << received;
    EXPECT_EQ(verbs["RNTO"], 12) << received;
  }
}

TEST_F(RunnerFtpTest, ResumeCompletesTruncatedFiles) {
  const std::string data = RandomBytes(1'000'000, 2);
  WriteAll(Server() / "big.bin", data);
  WriteAll(Local() / "big.bin", data.substr(0, 300'000));
  WriteAll(Local() / "up.bin", data);
  WriteAll(Server() / "up.bin", data.substr(0, 400'000));
  const RunResult run = RunScript(Login() +
                                  "connect\r\nresume-get \"big.bin\" \"{L}/big.bin\"\r\n"
                                  "resume-send \"{L}/up.bin\" \"up.bin\"\r\n"
                                  "resume-get \"big.bin\" \"{L}/big.bin\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "big.bin"), data);
  EXPECT_EQ(ReadAll(Server() / "up.bin"), data);
  EXPECT_NE(run.log.find("resumed at byte 300000"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("already complete"), std::string::npos) << run.log;
}

TEST_F(RunnerFtpTest, ADownloadThatCannotReachTheDiskKeepsTheOldFileAndSaysWhy) {
  WriteAll(Server() / "one.bin", RandomBytes(100'000, 4));
  WriteAll(Server() / "tree/two.bin", RandomBytes(1000, 5));
  WriteAll(Local() / "one.bin", "old");
  WriteAll(Local() / "tree/two.bin", "old two");
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = asan != nullptr ? asan : "";
  setenv("LD_PRELOAD", VX_FAILING_FLUSH, 1);
  // A sanitized runner lets the shim come before its own runtime.
  setenv("ASAN_OPTIONS", (asanOptions + ":verify_asan_link_order=0").c_str(), 1);
  const RunResult run = RunScript(Login() +
                                  "connect\r\nbinary\r\nget \"one.bin\" \"{L}/one.bin\"\r\n"
                                  "gettree \"tree\" \"{L}/tree\"\r\n");
  unsetenv("LD_PRELOAD");
  setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_NE(run.log.find("cannot write " + (Local() / "one.bin").string() + ": Input/output error"),
            std::string::npos)
      << run.log;
  EXPECT_NE(
      run.log.find("cannot write " + (Local() / "tree/two.bin").string() + ": Input/output error"),
      std::string::npos)
      << run.log;
  EXPECT_EQ(ReadAll(Local() / "one.bin"), "old");
  EXPECT_EQ(ReadAll(Local() / "tree/two.bin"), "old two");
  for (const auto& e : fs::recursive_directory_iterator(Local())) {
    EXPECT_EQ(e.path().filename().string().find(".vxpart-"), std::string::npos) << e.path();
  }
}

// A tree larger than one batch of downloads waiting for their names: the batches that take their
// names while later files still move say so of each of their files when the disk fails them,
// and every old file stays whole.
TEST_F(RunnerFtpTest, ATreeWhoseBatchesCannotReachTheDiskKeepsEveryOldFile) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path rel = fs::path("d" + std::to_string(i % 2)) / ("f" + std::to_string(i));
    WriteAll(Server() / "tree" / rel, RandomBytes(500, static_cast<unsigned>(i)));
    if (i % 10 == 0) WriteAll(Local() / "tree" / rel, "old");
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = asan != nullptr ? asan : "";
  setenv("LD_PRELOAD", VX_FAILING_FLUSH, 1);
  setenv("ASAN_OPTIONS", (asanOptions + ":verify_asan_link_order=0").c_str(), 1);
  const RunResult run =
      RunScript(Login() + "connect\r\nbinary\r\ngettree \"tree\" \"{L}/tree\"\r\n");
  unsetenv("LD_PRELOAD");
  setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  EXPECT_EQ(run.code, 1) << run.log;
  std::size_t failed = 0;
  for (std::size_t at = run.log.find(": Input/output error"); at != std::string::npos;
       at = run.log.find(": Input/output error", at + 1)) {
    ++failed;
  }
  EXPECT_EQ(failed, static_cast<std::size_t>(kFiles)) << run.log;
  EXPECT_NE(run.log.find("300 files failed"), std::string::npos) << run.log;
  for (int i = 0; i < kFiles; i += 10) {
    const fs::path rel = fs::path("d" + std::to_string(i % 2)) / ("f" + std::to_string(i));
    EXPECT_EQ(ReadAll(Local() / "tree" / rel), "old") << rel;
  }
  for (const auto& e : fs::recursive_directory_iterator(Local())) {
    if (e.is_regular_file()) {
      EXPECT_EQ(ReadAll(e.path()), "old") << e.path();  // no temporary or lock file left either
    }
  }
}

TEST_F(RunnerFtpTest, ASignalStopsTheRunCleanly) {
  m_server.reset();
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "200000"});  // 200 KB/s
  WriteAll(Server() / "slow.bin", RandomBytes(2'000'000, 6));
  const fs::path script = m_dir / "scripts/slow.ftp";
  WriteAll(script, Expand(Login() + "connect\r\nbinary\r\nget \"slow.bin\" \"{L}/slow.bin\"\r\n"
                                    "message \"after\"\r\n"));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    WriteAll(Local() / "slow.bin", "old");
    Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", script.string()}, {}, m_dir.string());
    auto partial = [this] {
      for (const auto& e : fs::directory_iterator(Local())) {
        if (e.path().filename().string().find(".vxpart-") != std::string::npos) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!partial() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(partial()) << "the download never began";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(runner.Pid(), signal);
    std::string output;
    EXPECT_EQ(runner.Finish(output), 5) << output;
    EXPECT_NE(output.find(std::string("stopped by SIG") + sigabbrev_np(signal)), std::string::npos)
        << output;
    // The download cut short has its line, telling what it left.
    EXPECT_NE(output.find(std::string("\"  -> STOPPED by SIG") + sigabbrev_np(signal) + ": "),
              std::string::npos)
        << output;
    EXPECT_NE(output.find(" of 1.9 MB received; the local file is left as it was\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("==== exit code 5"), std::string::npos);
    EXPECT_EQ(output.find("after"), std::string::npos);
    EXPECT_EQ(ReadAll(Local() / "slow.bin"), "old");
    EXPECT_FALSE(partial());
  }
  fs::remove(m_dir / "scripts/slow.History.Txt");
}

// A stop while parallel connections each move a file of a tree: the file that failed before it
// (one of two names that become one, made lower) is logged, each file cut short is named (not
// just one of them), and the old files are whole.
TEST_F(RunnerFtpTest, AStopUnderParallelConnectionsNamesEveryFileItCutShort) {
  m_server.reset();
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "200000"});  // 200 KB/s
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "b" + std::to_string(i);
    WriteAll(Server() / "tree" / name, RandomBytes(2'000'000, static_cast<unsigned>(i)));
    WriteAll(Local() / "tree" / name, "old");
  }
  WriteAll(Server() / "tree/A0", "one");
  WriteAll(Server() / "tree/a0", "two");
  const fs::path script = m_dir / "scripts/tree.ftp";
  WriteAll(script, Expand(Login() + "forceloweron\r\nconnect\r\nbinary\r\n"
                                    "gettree \"tree\" \"{L}/tree\"\r\n"));
  Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", "5", script.string()}, {},
               m_dir.string());
  auto underWay = [this] {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Local() / "tree", ec)) {
      if (e.path().filename().string().starts_with(".b") &&
          e.path().filename().string().find(".vxpart-") != std::string::npos &&
          fs::file_size(e.path(), ec) > 0) {
        ++n;
      }
    }
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (underWay() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(underWay(), 3) << "the downloads never were all under way";
  kill(runner.Pid(), SIGTERM);
  std::string output;
  EXPECT_EQ(runner.Finish(output), 5) << output;
  // A0 and a0 are one local file: whichever of them was tried before the stop, the log never
  // says that both were received. (Whether the second is tried before the stop depends on how
  // soon its connection logs in.)
  EXPECT_FALSE(output.find("/tree/A0  -> OK") != std::string::npos &&
               output.find("/tree/a0  -> OK") != std::string::npos)
      << output;
  int named = 0;
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "/tree/b" + std::to_string(i);
    if (output.find(name + ": ") != std::string::npos ||
        output.find(name + "  -> STOPPED: ") != std::string::npos) {
      ++named;
    }
    EXPECT_EQ(ReadAll(Local() / "tree" / ("b" + std::to_string(i))), "old");
  }
  EXPECT_EQ(named, 3) << output;
  for (const auto& e : fs::directory_iterator(Local() / "tree")) {
    EXPECT_EQ(e.path().filename().string().find(".vxpart-"), std::string::npos) << e.path();
  }
  fs::remove(m_dir / "scripts/tree.History.Txt");
}

TEST_F(RunnerFtpTest, AppendAddsToTheEnd) {
  WriteAll(Server() / "tail.txt", "tail");
  WriteAll(Local() / "head.txt", "head");
  WriteAll(Server() / "base.txt", "base");
  WriteAll(Local() / "more.txt", "more");
  const RunResult run = RunScript(Login() +
                                  "connect\r\nappend-get \"tail.txt\" \"{L}/head.txt\"\r\n"
                                  "append-send \"{L}/more.txt\" \"base.txt\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "head.txt"), "headtail");
  EXPECT_EQ(ReadAll(Server() / "base.txt"), "basemore");
}

TEST_F(RunnerFtpTest, FoldersRenamesDeletionsAndExistenceTests) {
  WriteAll(Local() / "x.txt", "x");
  const RunResult run =
      RunScript(Login() +
                "connect\r\nremote-md \"/f1\"\r\nremote-cd \"/f1\"\r\n"
                "send \"{L}/x.txt\"\r\nremote-rename \"x.txt\" \"y.txt\"\r\n"
                "if remote-exists(\"y.txt\") then\r\n  local-md \"{L}/renamed\"\r\n"
                "endif\r\nremote-delete \"y.txt\"\r\n"
                "if remote-exists(\"/f1/y.txt\") then\r\n  local-md \"{L}/wrong\"\r\n"
                "else\r\n  local-md \"{L}/gone/deep\"\r\nendif\r\n"
                "local-cd \"{L}/gone\"\r\nlocal-copy \"{L}/x.txt\" \"copy.txt\"\r\n"
                "local-rename \"copy.txt\" \"deep/moved.txt\"\r\n"
                "if local-exists(\"deep/moved.txt\") then\r\n"
                "  local-delete \"{L}/x.txt\"\r\nendif\r\n"
                "chmod \"/f1\" \"750\"\r\nremote-list \"/\"\r\nlocal-list\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_TRUE(fs::is_directory(Server() / "f1"));
  EXPECT_TRUE(fs::is_empty(Server() / "f1"));
  EXPECT_TRUE(fs::is_directory(Local() / "renamed"));
  EXPECT_FALSE(fs::exists(Local() / "wrong"));
  EXPECT_EQ(ReadAll(Local() / "gone/deep/moved.txt"), "x");
  EXPECT_FALSE(fs::exists(Local() / "x.txt"));
  EXPECT_NE(run.log.find("<dir> f1"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("<dir> deep"), std::string::npos) << run.log;
}

TEST_F(RunnerFtpTest, FlowVariablesAndAFailureThatTheScriptHandles) {
  WriteAll(Local() / "src.txt", "src");
  const std::string declarations = "numvariable n\r\ncharvariable name\r\nrealvariable r\r\n";
  const std::string body =
      "let n=\"0\"\r\nconnect\r\n:Again\r\nlet n=\"n + 1\"\r\n"
      "if \"%%n%%\" <> \"3\" then\r\n  goto \"Again\"\r\nendif\r\n"
      "let name=\"file%%n%%.txt\"\r\nlet r=\"(n + 1) / 8\"\r\n"
      "send \"{L}/src.txt\" \"%%name%%\"\r\nget \"missing.txt\" \"{L}/m.txt\"\r\n"
      "if success then\r\n  send \"{L}/src.txt\" \"wrong.txt\"\r\nelse\r\n"
      "  send \"{L}/src.txt\" \"handled-%%r%%.txt\"\r\nendif\r\n"
      "input answer \"Which?\"\r\nsend \"{L}/src.txt\" \"%%answer%%.txt\"\r\n"
      "message \"n is %%n%%\"\r\n";
  const RunResult run = RunScript(Login() + declarations + body, {}, "job.ftp", "typed\n");
  // "answer" is not declared: the check refuses the script before it runs.
  EXPECT_EQ(run.code, 2) << run.log;
  EXPECT_NE(run.log.find("job.ftp:25: the variable \"answer\" is not declared"), std::string::npos)
      << run.log;
  EXPECT_TRUE(fs::is_empty(Server()));

  const RunResult fixed = RunScript(Login() + declarations + "charvariable answer\r\n" + body, {},
                                    "job.ftp", "typed\n");
  EXPECT_EQ(fixed.code, 1) << fixed.log;  // the failed GET is reported although it was handled
  EXPECT_TRUE(fs::exists(Server() / "file3.txt"));
  EXPECT_TRUE(fs::exists(Server() / "handled-0.5.txt"));
  EXPECT_FALSE(fs::exists(Server() / "wrong.txt"));
  EXPECT_TRUE(fs::exists(Server() / "typed.txt"));
  EXPECT_FALSE(fs::exists(Local() / "m.txt"));
  EXPECT_NE(fixed.log.find("OK: n is 3"), std::string::npos) << fixed.log;
  EXPECT_NE(fixed.log.find("missing.txt does not exist"), std::string::npos) << fixed.log;
}

TEST_F(RunnerFtpTest, IncludesAreTakenInAndACycleStopsTheRun) {
  WriteAll(Local() / "x.txt", "x");
  WriteAll(m_dir / "scripts/lib/login.ftp", Login() + "connect\r\n");
  RunResult run = RunScript("#include \"lib/login.ftp\"\r\nsend \"{L}/x.txt\" \"x.txt\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_TRUE(fs::exists(Server() / "x.txt"));
  EXPECT_NE(run.log.find("login.ftp:6  connect  -> OK"), std::string::npos) << run.log;

  fs::remove(Server() / "x.txt");
  WriteAll(m_dir / "scripts/lib/login.ftp", Login() + "connect\r\n#include \"../job.ftp\"\r\n");
  run = RunScript("#include \"lib/login.ftp\"\r\nsend \"{L}/x.txt\" \"x.txt\"\r\n");
  EXPECT_EQ(run.code, 2) << run.log;
  EXPECT_NE(run.log.find("login.ftp:7: "), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("includes itself"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Nothing was run."), std::string::npos) << run.log;
  EXPECT_FALSE(fs::exists(Server() / "x.txt"));
}

TEST_F(RunnerFtpTest, AllParamsRunsForEveryFileHandedOver) {
  WriteAll(Local() / "one.txt", "1");
  WriteAll(Local() / "two words.txt", "2");
  const RunResult run =
      RunScript(Login() +
                    "connect\r\nALLPARAMS \"%%ALLPAR%%\" \"%%NAMEPAR%%\"\r\n"
                    "allparams send \"%%ALLPAR%%\" \"copy_%%NAMEPAR%%\"\r\n"
                    "send \"%%Param2%%\" \"second.txt\"\r\n"
                    "if \"%%Param3%%\" = \"\" then\r\n  message \"two\"\r\nendif\r\n",
                {(Local() / "one.txt").string(), (Local() / "two words.txt").string()});
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Server() / "one.txt"), "1");
  EXPECT_EQ(ReadAll(Server() / "two words.txt"), "2");
  EXPECT_EQ(ReadAll(Server() / "copy_two words.txt"), "2");
  EXPECT_EQ(ReadAll(Server() / "second.txt"), "2");
  EXPECT_NE(run.log.find("done for 2 parameter(s)"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Parameters: " + (Local() / "one.txt").string()), std::string::npos);
  EXPECT_NE(run.log.find("OK: two"), std::string::npos) << run.log;
}

// A Send-To entry hands over folders as well as files: SEND and its kin name a folder as one,
// SENDTREE sends it as a tree, and SENDTREE names a file it is given as a file.
TEST_F(RunnerFtpTest, AFolderParameterIsNamedAFolderAndSendTreeSendsIt) {
  WriteAll(Local() / "docs" / "a.txt", "a");
  WriteAll(Local() / "docs" / "sub" / "b.txt", "b");
  WriteAll(Local() / "one.txt", "1");
  const std::string folder = (Local() / "docs").string();
  const std::string file = (Local() / "one.txt").string();
  const RunResult run =
      RunScript(Login() +
                    "connect\r\nsend \"%%Param1%%\"\r\n"
                    "resume-send \"%%Param1%%\"\r\nappend-send \"%%Param1%%\"\r\n"
                    "sendtree \"%%Param2%%\"\r\nsendtree \"%%Param1%%\" \"/tree\"\r\n",
                {folder, file});
  EXPECT_EQ(run.code, 1) << run.log;  // the failures are reported, and the run goes on
  std::size_t named = 0;
  for (std::size_t at = 0; (at = run.log.find(folder + " is a folder (SENDTREE sends folders)",
                                              at)) != std::string::npos;
       ++at) {
    ++named;
  }
  EXPECT_EQ(named, 3u) << run.log;
  EXPECT_EQ(run.log.find("does not exist"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find(file + " is a file, not a folder (SEND sends files)"), std::string::npos)
      << run.log;
  EXPECT_EQ(ReadAll(Server() / "tree" / "a.txt"), "a");
  EXPECT_EQ(ReadAll(Server() / "tree" / "sub" / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(Server() / "docs"));
}

TEST_F(RunnerFtpTest, AScriptSavedByTheEditorLogsInWithItsScrambledPassword) {
  WriteAll(Local() / "x.txt", "x");
  std::vector<std::string> lines = SplitScriptBytes(
      Login() + "connect\r\nsend \"" + (Local() / "x.txt").string() + "\" \"x.txt\"\r\n");
  ScramblePasswordLines(lines);  // as the editor saves it
  const fs::path script = m_dir / "scripts/saved.ftp";
  WriteAll(script, JoinScriptLines(lines));
  ASSERT_EQ(ReadAll(script).find(kPassword), std::string::npos);
  const RunResult run = RunFile(script);
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_TRUE(fs::exists(Server() / "x.txt"));
  EXPECT_EQ(run.log.find(kPassword), std::string::npos);
  EXPECT_EQ(run.output.find(kPassword), std::string::npos);
  EXPECT_NE(run.log.find("Password=********"), std::string::npos) << run.log;
}

TEST_F(RunnerFtpTest, AnUnsupportedCommandStopsTheRunBeforeItConnects) {
  WriteAll(Local() / "x.txt", "x");
  const RunResult run =
      RunScript(Login() + "connect\r\nsend \"{L}/x.txt\" \"x.txt\"\r\nzip\r\ndisconnect\r\n");
  EXPECT_EQ(run.code, 2) << run.log;
  EXPECT_NE(run.log.find("job.ftp:8: \"ZIP\" is not supported by this runner"), std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find("-> "), std::string::npos) << run.log;  // no statement ran
  EXPECT_FALSE(fs::exists(Server() / "x.txt"));
}

TEST_F(RunnerFtpTest, WildcardsForcedCaseProgramsAndConsoleStandIns) {
  WriteAll(Server() / "in/One.TXT", "1");
  WriteAll(Server() / "in/Two.TXT", "2");
  WriteAll(Server() / "in/skip.log", "s");
  WriteAll(Local() / "out/Alpha.csv", "a");
  WriteAll(Local() / "out/Beta.csv", "b");
  const RunResult run =
      RunScript(Login() +
                "silent\r\nnotransferdialogs\r\npingon\r\nbeep\r\ntitle \"nightly\"\r\n"
                "connect\r\nforceloweron\r\nget \"/in/*.TXT\" \"{L}/got\"\r\nforceloweroff\r\n"
                "forceupperon\r\nremote-md \"/up\"\r\nsend \"{L}/out/*.csv\" \"/up\"\r\n"
                "forceupperoff\r\nremote-delete \"/in/*.TXT\"\r\n"
                "local-execandwait \"/usr/bin/touch\" \"made by touch\"\r\n"
                "waitforfile \"made by touch\" \"5\"\r\nwaitseconds \"0\"\r\nsleep \"10\"\r\n"
                "local-execandwait \"/bin/sh\" \"-c\" \"exit 3\"\r\n"
                "waitforfile \"{L}/never\" \"0.3\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;  // the program that exits with 3, the file that never came
  EXPECT_EQ(ReadAll(Local() / "got/one.txt"), "1");
  EXPECT_EQ(ReadAll(Local() / "got/two.txt"), "2");
  EXPECT_FALSE(fs::exists(Local() / "got/skip.log"));
  EXPECT_EQ(ReadAll(Server() / "up/ALPHA.CSV"), "a");
  EXPECT_EQ(ReadAll(Server() / "up/BETA.CSV"), "b");
  EXPECT_FALSE(fs::exists(Server() / "in/One.TXT"));
  EXPECT_TRUE(fs::exists(Server() / "in/skip.log"));
  // The script's folder, wherever the runner was started.
  EXPECT_TRUE(fs::exists(m_dir / "scripts" / "made by touch"));
  EXPECT_NE(run.log.find("ended with status 3"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("did not appear within"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("silent  -> OK: a console program"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("2 files of 2 received"), std::string::npos) << run.log;
}

TEST_F(RunnerFtpTest, ARehearsalChangesNothingAndSaysWhatItWouldDo) {
  WriteAll(Local() / "a.txt", std::string(12345, 'a'));
  WriteAll(Server() / "in/b.txt", "bb");
  WriteAll(Server() / "old.txt", "old");
  const auto before = [this] {
    std::string all;
    for (const fs::path& root : {Server(), Local()}) {
      for (const auto& e : fs::recursive_directory_iterator(root)) {
        all += e.path().string() + "=" + (e.is_regular_file() ? ReadAll(e.path()) : "dir") + "\n";
      }
    }
    return all;
  };
  const std::string was = before();
  const fs::path script = m_dir / "scripts" / "job.ftp";
  WriteAll(script,
           Expand(Login() + "connect\r\nsend \"{L}/a.txt\" \"/in/a.txt\"\r\n"
                            "get \"/in/b.txt\" \"{L}/b.txt\"\r\nremote-delete \"/old.txt\"\r\n"
                            "remote-rename \"/in/b.txt\" \"/in/c.txt\"\r\nremote-md \"/new\"\r\n"
                            "local-delete \"{L}/a.txt\"\r\n"
                            "if remote-exists(\"/in/b.txt\") then\r\n  message \"still there\"\r\n"
                            "endif\r\ndisconnect\r\n"));
  Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--dry-run", script.string()});
  std::string output;
  EXPECT_EQ(run.Finish(output), 0) << output;
  EXPECT_EQ(before(), was);  // both sides as they were, byte for byte
  for (const char* planned :
       {"rehearsal (nothing is changed) of", "would send ", "a.txt (12,345 bytes) to /in/a.txt",
        "would get /in/b.txt (2 bytes) to ", "would delete on the server /old.txt",
        "would rename on the server /in/b.txt /in/c.txt", "would make the remote folder /new",
        "connect  -> OK: logged in", "-> OK: still there"}) {
    EXPECT_NE(output.find(planned), std::string::npos) << planned << "\n" << output;
  }
}

TEST_F(RunnerFtpTest, RetriesOutlastAServerThatTurnsAwayTheFirstConnections) {
  WriteAll(Server() / "a.txt", "retried");
  for (const auto& [retries, code] : {std::pair{"3", 0}, std::pair{"0", 3}}) {
    StartServer("flaky_ftp_server.py", {Server().string(), kUser, kPassword, "2"});
    WriteAll(m_dir / "scripts" / "job.ftp",
             Expand(Login() + "connect\r\nget \"a.txt\" \"{L}/a.txt\"\r\n"));
    Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", retries,
               (m_dir / "scripts" / "job.ftp").string()});
    std::string output;
    EXPECT_EQ(run.Finish(output), code) << output;
    if (code == 0) {
      EXPECT_EQ(ReadAll(Local() / "a.txt"), "retried");
      EXPECT_NE(output.find("attempt 1 of 4 failed"), std::string::npos) << output;
      EXPECT_NE(output.find("attempt 2 of 4 failed"), std::string::npos) << output;
      EXPECT_EQ(output.find("attempt 3 of 4"), std::string::npos) << output;
      EXPECT_NE(output.find("421"), std::string::npos) << output;
    } else {
      EXPECT_EQ(output.find("attempt"), std::string::npos) << output;
    }
  }
  // A refused login is never tried again.
  StartServer("ftp_server.py", {Server().string(), kUser, kPassword});
  WriteAll(m_dir / "scripts" / "job.ftp", Expand(Login("wrong") + "connect\r\n"));
  Child run(
      {VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", "3", (m_dir / "scripts" / "job.ftp").string()});
  std::string output;
  EXPECT_EQ(run.Finish(output), 3) << output;
  EXPECT_EQ(output.find("attempt"), std::string::npos) << output;
}

TEST_F(RunnerFtpTest, ARetriedDownloadContinuesWhereTheDroppedOneEnded) {
  const std::string data = RandomBytes(600'000, 7);
  WriteAll(Server() / "big.bin", data);
  const struct {
    const char* what;
    std::vector<std::string> server;  // after the root, user and password
    const char* retries;
    int code;
    const char* expected;  // in the log, or nullptr
  } cases[] = {
      {"continued with REST", {"0", "1"}, "1", 0, "continued at byte 300000"},
      {"started over where REST is refused", {"0", "1", "norest"}, "1", 0, nullptr},
      {"no retries", {"0", "1"}, "0", 1, "ended early: 300000 of 600000 bytes arrived"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {Server().string(), kUser, kPassword};
    args.insert(args.end(), c.server.begin(), c.server.end());
    StartServer("flaky_ftp_server.py", args);
    fs::remove_all(Local());
    fs::create_directories(Local());
    WriteAll(m_dir / "scripts" / "job.ftp",
             Expand(Login() + "binary\r\nconnect\r\nget \"big.bin\" \"{L}/big.bin\"\r\n"));
    Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", c.retries,
               (m_dir / "scripts" / "job.ftp").string()});
    std::string output;
    EXPECT_EQ(run.Finish(output), c.code) << c.what << "\n" << output;
    if (c.expected) {
      EXPECT_NE(output.find(c.expected), std::string::npos) << c.what << output;
    } else {
      EXPECT_EQ(output.find("continued at byte"), std::string::npos) << output;
    }
    if (c.code == 0) {
      EXPECT_TRUE(ReadAll(Local() / "big.bin") == data) << c.what;
      EXPECT_NE(output.find("attempt 1 of 2 failed: "), std::string::npos) << c.what << output;
    }
    // No temporary file is left behind, whatever the outcome.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Local())) left.push_back(e.path().filename());
    EXPECT_EQ(left, c.code == 0 ? std::vector<std::string>{"big.bin"} : std::vector<std::string>{})
        << c.what;
  }
}

TEST_F(RunnerFtpTest, ParallelWildcardsRetryEachFileAndLogInOrder) {
  for (int i = 0; i < 12; ++i) {
    WriteAll(Server() / "in" / ("w" + std::to_string(i) + ".dat"),
             RandomBytes(20'000 + static_cast<std::size_t>(i), static_cast<unsigned>(i)));
    WriteAll(Local() / "out" / ("s" + std::to_string(i) + ".dat"),
             RandomBytes(10'000, static_cast<unsigned>(50 + i)));
  }
  // Two of the downloads are cut short once; each is tried again on its own and continued.
  StartServer("flaky_ftp_server.py", {Server().string(), kUser, kPassword, "0", "2"});
  WriteAll(m_dir / "scripts" / "job.ftp",
           Expand(Login() + "binary\r\nconnect\r\nget \"/in/*.dat\" \"{L}/back/\"\r\n"
                            "remote-md \"/up\"\r\nsend \"{L}/out/*.dat\" \"/up/\"\r\n"));
  Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", "3", "--retry", "2",
             (m_dir / "scripts" / "job.ftp").string()});
  std::string output;
  EXPECT_EQ(run.Finish(output), 0) << output;
  for (int i = 0; i < 12; ++i) {
    const std::string w = "w" + std::to_string(i) + ".dat";
    const std::string o = "s" + std::to_string(i) + ".dat";
    EXPECT_EQ(ReadAll(Local() / "back" / w), ReadAll(Server() / "in" / w)) << w;
    EXPECT_EQ(ReadAll(Server() / "up" / o), ReadAll(Local() / "out" / o)) << o;
  }
  EXPECT_NE(output.find("12 files of 12 received"), std::string::npos) << output;
  EXPECT_NE(output.find("12 files of 12 sent"), std::string::npos) << output;
  // A command's own reply is reported, not that of the folder change around it.
  EXPECT_NE(output.find("remote-md \"/up\"  -> OK: 257 "), std::string::npos) << output;
  std::size_t notes = 0;
  for (std::size_t at = output.find("attempt 1 of 3 failed: "); at != std::string::npos;
       at = output.find("attempt 1 of 3 failed", at + 1)) {
    ++notes;
  }
  EXPECT_EQ(notes, 2u) << output;
  EXPECT_EQ(output.find("attempt 2 of 3"), std::string::npos) << output;
}

TEST_F(RunnerFtpTest, ParallelTreesMoveEveryFileAndLogInTheSameOrder) {
  for (int i = 0; i < 40; ++i) {
    WriteAll(Local() / "tree" / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(i)),
             RandomBytes(4096 + static_cast<std::size_t>(i), static_cast<unsigned>(i)));
    WriteAll(Server() / "rtree" / ("e" + std::to_string(i % 3)) / ("g" + std::to_string(i)),
             RandomBytes(2048, static_cast<unsigned>(100 + i)));
  }
  // Two files that cannot be stored: folders of their names wait on the server.
  fs::create_directories(Server() / "up/d1/f5");
  fs::create_directories(Server() / "up/d2/f10");
  const std::string script = Login() +
                             "binary\r\nconnect\r\nsendtree \"{L}/tree\" \"/up\"\r\n"
                             "gettree \"/rtree\" \"{L}/back\"\r\n";
  std::string failures[2];
  for (const char* connections : {"1", "4"}) {
    fs::remove_all(Local() / "back");
    WriteAll(m_dir / "scripts" / "job.ftp", Expand(script));
    Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", connections,
               (m_dir / "scripts" / "job.ftp").string()});
    std::string output;
    EXPECT_EQ(run.Finish(output), 1) << output;  // the two files that could not be stored
    for (const auto& e : fs::recursive_directory_iterator(Local() / "tree")) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), Local() / "tree");
      if (rel == fs::path("d1/f5") || rel == fs::path("d2/f10")) continue;
      EXPECT_EQ(ReadAll(Server() / "up" / rel), ReadAll(e.path())) << rel;
    }
    for (const auto& e : fs::recursive_directory_iterator(Server() / "rtree")) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = fs::relative(e.path(), Server() / "rtree");
      EXPECT_EQ(ReadAll(Local() / "back" / rel), ReadAll(e.path())) << rel;
    }
    EXPECT_NE(output.find("38 files sent to /up"), std::string::npos) << output;
    EXPECT_NE(output.find("40 files received into"), std::string::npos) << output;
    std::string& lines = failures[std::string(connections) == "1" ? 0 : 1];
    // The files' own lines (the statement's line carries the time).
    for (std::size_t at = output.find("-> FAILED: "); at != std::string::npos;
         at = output.find("-> FAILED: ", at + 1)) {
      const std::string line =
          output.substr(output.rfind('\n', at) + 1, at - output.rfind('\n', at));
      if (line.rfind("    ", 0) == 0) lines += line + "\n";
    }
  }
  EXPECT_EQ(failures[1], failures[0]);  // the same lines in the same order
  EXPECT_NE(failures[0].find("f5"), std::string::npos) << failures[0];
}

// The further connections of a tree log in while its folders are still being listed, not after:
// against a server whose listings are slow, the first folder's files start them all, before the
// last folder is listed.
TEST_F(RunnerFtpTest, ParallelConnectionsLogInWhileTheTreeIsListed) {
  const fs::path commands = m_dir / "commands.txt";
  StartServer("slow_listing_ftp_server.py",
              {Server().string(), kUser, kPassword, "0.4", commands.string()});
  for (int i = 0; i < 12; ++i) {
    WriteAll(Server() / "rtree" / ("d" + std::to_string(i / 4)) / ("f" + std::to_string(i)),
             RandomBytes(3000, static_cast<unsigned>(200 + i)));
  }
  WriteAll(m_dir / "scripts" / "job.ftp",
           Expand(Login() + "binary\r\nconnect\r\ngettree \"/rtree\" \"{L}/back\"\r\n"));
  Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", "4",
             (m_dir / "scripts" / "job.ftp").string()});
  std::string output;
  ASSERT_EQ(run.Finish(output), 0) << output;
  for (int i = 0; i < 12; ++i) {
    const fs::path rel = fs::path("d" + std::to_string(i / 4)) / ("f" + std::to_string(i));
    EXPECT_EQ(ReadAll(Local() / "back" / rel), ReadAll(Server() / "rtree" / rel)) << rel;
  }
  // Lines "seconds session verb"; the run's own session is the first.
  double lastListing = -1;
  std::map<int, double> logins;
  std::ifstream in(commands);
  double at = 0;
  int session = 0;
  for (std::string verb; in >> at >> session >> verb;) {
    if (verb == "MLSD" && session == 1) lastListing = at;
    if (verb == "PASS" && session != 1) logins[session] = at;
  }
  const std::string received = ReadAll(commands);
  EXPECT_EQ(logins.size(), 3u) << received;
  for (const auto& [each, when] : logins) EXPECT_LT(when, lastListing) << each << "\n" << received;
}

// Complete downloads that wait for their names hold descriptors: a parallel tree of more files
// than the process may open at once still arrives whole, each file taking its name on the way.
TEST_F(RunnerFtpTest, AParallelTreeLargerThanTheLimitOfOpenFilesArrivesWhole) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    WriteAll(Server() / "rtree" / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)),
             RandomBytes(700 + static_cast<std::size_t>(i), static_cast<unsigned>(300 + i)));
  }
  WriteAll(m_dir / "scripts" / "job.ftp",
           Expand(Login() + "binary\r\nconnect\r\ngettree \"/rtree\" \"{L}/back\"\r\n"));
  Child run({"/bin/sh", "-c", "ulimit -n 200 && exec \"$0\" \"$@\"",
             VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", "4",
             (m_dir / "scripts" / "job.ftp").string()});
  std::string output;
  ASSERT_EQ(run.Finish(output), 0) << output;
  int whole = 0;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path rel = fs::path("d" + std::to_string(i % 3)) / ("f" + std::to_string(i));
    whole += ReadAll(Local() / "back" / rel) == ReadAll(Server() / "rtree" / rel);
  }
  EXPECT_EQ(whole, kFiles);
  for (const auto& e : fs::recursive_directory_iterator(Local() / "back")) {
    EXPECT_EQ(e.path().filename().string().find(".vx"), std::string::npos) << e.path();
  }
}

TEST_F(RunnerFtpTest, BadUsageIsExitFour) {
  Child none({VX_PROGRAM_FOLDER "/Vxexec.exe"});
  std::string output;
  EXPECT_EQ(none.Finish(output), 4);
  Child missing({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "no-such.ftp").string()});
  EXPECT_EQ(missing.Finish(output), 4);
  EXPECT_FALSE(fs::exists(m_dir / "no-such.History.Txt"));
  Child noLog({VX_PROGRAM_FOLDER "/Vxexec.exe", "--log"});
  EXPECT_EQ(noLog.Finish(output), 4);
  Child logOnly({VX_PROGRAM_FOLDER "/Vxexec.exe", "--log", (m_dir / "x.log").string()});
  EXPECT_EQ(logOnly.Finish(output), 4);
  for (const char* bad : {"0", "17"}) {
    Child parallel(
        {VX_PROGRAM_FOLDER "/Vxexec.exe", "--parallel", bad, (m_dir / "x.ftp").string()});
    EXPECT_EQ(parallel.Finish(output), 4) << bad;
  }
  for (const char* bad : {"-1", "x", "101", ""}) {
    Child retry({VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", bad, (m_dir / "x.ftp").string()});
    EXPECT_EQ(retry.Finish(output), 4) << bad;
  }
  Child unknown({VX_PROGRAM_FOLDER "/Vxexec.exe", "--frobnicate", "1", "x.ftp"});
  EXPECT_EQ(unknown.Finish(output), 4);
}

TEST_F(RunnerFtpTest, TheLogGoesWhereTheLogOptionSays) {
  WriteAll(m_dir / "scripts" / "job.ftp", "; nothing to do\r\n");
  Child run({VX_PROGRAM_FOLDER "/Vxexec.exe", "--log", (m_dir / "elsewhere.txt").string(),
             (m_dir / "scripts" / "job.ftp").string(), "a parameter"});
  std::string output;
  EXPECT_EQ(run.Finish(output), 0) << output;
  const std::string log = ReadAll(m_dir / "elsewhere.txt");
  EXPECT_NE(log.find("Parameters: a parameter"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(m_dir / "scripts" / "job.History.Txt"));
}
