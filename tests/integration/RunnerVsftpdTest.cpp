// The runner against vsftpd, a server without MLST or MFMT that people run: ASCII line ends on
// the server's disk, the newer/older rules by its times, and an upload's time kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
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

TEST_F(RunnerVsftpdTest, NewerAndOlderFollowTheServersTimes) {
  using std::chrono::seconds;
  auto age = [](const fs::path& p, int s) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - seconds(s));
  };
  const struct {
    const char* command;
    int serverAge;  // the local copy is 1000 s old
    bool transferred;
  } cases[] = {{"getifnewer", 10, true},  {"getifnewer", 5000, false}, {"getifolder", 5000, true},
               {"getifolder", 10, false}, {"sendifnewer", 5000, true}, {"sendifnewer", 10, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " server age " + std::to_string(c.serverAge));
    WriteAll(Pub() / "f.txt", "server");
    // The sessions run as another user, who must be able to replace the file.
    fs::permissions(
        Pub() / "f.txt",
        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    age(Pub() / "f.txt", c.serverAge);
    WriteAll(Local() / "f.txt", "local");
    age(Local() / "f.txt", 1000);
    const bool get = std::string(c.command).rfind("get", 0) == 0;
    const RunResult run = Run(std::string("binary\r\n") + c.command +
                              (get ? " \"/pub/f.txt\" \"" + L("f.txt") + "\"\r\n"
                                   : " \"" + L("f.txt") + "\" \"/pub/f.txt\"\r\n"));
    ASSERT_EQ(run.code, 0) << run.log;
    const std::string expected =
        c.transferred ? (get ? "server" : "local") : (get ? "local" : "server");
    EXPECT_EQ(ReadAll((get ? Local() : Pub()) / "f.txt"), expected) << run.log;
  }
}

TEST_F(RunnerVsftpdTest, AnUploadKeepsItsTime) {
  // Two uploads in one session: the second, after the server refused the ways it lacks, sets
  // the time by the one it has.
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(50);
  for (const char* name : {"old.txt", "older.txt"}) {
    WriteAll(Local() / name, "old");
    fs::last_write_time(Local() / name, then);
  }
  const RunResult run = Run("binary\r\nsend \"" + L("old.txt") + "\" \"/pub/old.txt\"\r\nsend \"" +
                            L("older.txt") + "\" \"/pub/older.txt\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  for (const char* name : {"old.txt", "older.txt"}) {
    const auto kept = fs::last_write_time(Pub() / name);
    EXPECT_LT(std::chrono::abs(kept - then), std::chrono::seconds(2)) << name << run.log;
  }
  // So SENDIFNEWER finds nothing newer to send.
  const RunResult again =
      Run("binary\r\nsendifnewer \"" + L("old.txt") + "\" \"/pub/old.txt\"\r\n");
  EXPECT_NE(again.log.find("as wanted"), std::string::npos) << again.log;
}

TEST_F(RunnerVsftpdTest, LinkedFilesAreFetchedAsWhatTheyPointToAndFolderLinksStayInTheTree) {
  const std::string bytes(5000, 'v');
  WriteAll(Pub() / "tree/a.bin", bytes);
  WriteAll(Pub() / "other/secret.txt", "secret");
  fs::create_symlink("a.bin", Pub() / "tree/alias.bin");  // listed with the link's own size
  fs::create_directory_symlink("../other", Pub() / "tree/out");
  const RunResult run =
      Run("binary\r\ngettree \"/pub/tree\" \"" + L("got") + "\"\r\nget \"/pub/tree/alias.bin\" \"" +
          L("one.bin") + "\"\r\nget \"/pub/tree/*.bin\" \"" + L("wild") + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "got/alias.bin"), bytes);
  EXPECT_EQ(ReadAll(Local() / "one.bin"), bytes);
  EXPECT_EQ(ReadAll(Local() / "wild/alias.bin"), bytes);
  EXPECT_FALSE(fs::exists(Local() / "got/out")) << run.log;
  EXPECT_NE(run.log.find("/pub/tree/out  -> skipped: a link to a folder outside the tree"),
            std::string::npos)
      << run.log;
}
