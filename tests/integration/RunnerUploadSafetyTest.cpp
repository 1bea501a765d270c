// Uploads that never leave the server's file worse than they found it: a full disk, a dying
// session, a stop, a server that renames no file over another, and a server that freezes in the
// middle of a tree, against pyftpdlib (with a fixture whose uploads go wrong as real servers'
// do) and vsftpd on a small tmpfs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The fixture's arguments and the script text built by Login() both take these, so the two sides
// agree. The vsftpd cases log in as anonymous instead.
constexpr char kUser[] = "tester";
constexpr char kPassword[] = "Pa55-word!";

// The same seed gives the same bytes on every run, so a failure can be repeated. Tests give the
// old and the new content different seeds, so that a comparison tells which of the two a file
// holds.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The names in `dir`, and in its folders, relative to it.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    names.push_back(fs::relative(e.path(), dir).string());
  }
  // The iterator's order is unspecified, and the tests compare with literal lists. A folder is
  // listed too, ahead of its contents: "up", then "up/a.txt".
  std::sort(names.begin(), names.end());
  return names;
}

// Counts matches that do not overlap: "aa" is found twice in "aaaa". `part` must not be empty, or
// the search would stay where it is.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// The first file under `dir` whose name holds ".vxpart-" and that holds more than `bytes`.
bool PartialOver(const fs::path& dir, std::uintmax_t bytes) {
  // The folder is read while a server or the runner is still writing, renaming and deleting in it.
  // Errors therefore go into codes instead of exceptions and count as "not seen yet", which suits
  // a caller that polls through WaitFor.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // A file can vanish between its listing and its measuring. file_size then returns the largest
    // possible number, which would pass the comparison, so the error has to be checked after the
    // call.
    std::error_code sizeError;
    if (it->path().filename().string().find(".vxpart-") != std::string::npos &&
        fs::file_size(it->path(), sizeError) > bytes && !sizeError) {
      return true;
    }
  }
  return false;
}

// Polls every 10 ms and tests the condition before the clock, so it is tried at least once even
// with a limit of zero. The steady clock keeps the limit true when the system time is changed.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

}  // namespace

// Gives each test its own folder with server/, local/ and scripts/ in it. The order of calls
// matters: StartServer fills m_port, Login() puts that port into the script text, and Start or Run
// then writes the script and launches the runner. A Login() built before the server starts would
// name no port.
class RunnerUploadSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-upsafe-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed earlier run with the same process number may have left this folder behind.
    fs::remove_all(m_dir);
    fs::create_directories(Server());
    fs::create_directories(Local());
  }
  void TearDown() override {
    // The server goes first, so that the folder is not deleted under a process still serving it.
    m_server.reset();
    fs::remove_all(m_dir);
  }

  // Returns void because gtest's ASSERT macros need it.
  void StartServer(const char* script, std::vector<std::string> args) {
    m_server = StartFixtureServer(script, args, m_port);
    ASSERT_FALSE(m_port.empty()) << "the test FTP server did not start";
  }
  // The fixture whose uploads go wrong, serving Server() with `options`.
  void StartFull(std::vector<std::string> options) {
    std::vector<std::string> args = {Server().string(), kUser, kPassword};
    args.insert(args.end(), options.begin(), options.end());
    StartServer("full_ftp_server.py", args);
  }

  fs::path Server() const { return m_dir / "server"; }
  fs::path Local() const { return m_dir / "local"; }
  std::string L(const std::string& name) const { return (Local() / name).string(); }
  std::string Login(int timeout = 20) const {
    return "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nUser=\"" + kUser + "\"\r\nPassword=\"" +
           kPassword + "\"\r\nTimeout=" + std::to_string(timeout) + "\r\nbinary\r\nconnect\r\n";
  }
  // The name and place of the script settle where the log is: Finish reads job.History.Txt beside
  // it.
  fs::path Script(const std::string& text) const {
    const fs::path script = m_dir / "scripts/job.ftp";
    WriteAll(script, text);
    return script;
  }
  // The runner started on the script with `options` before it; the log is read by Finish.
  std::unique_ptr<Child> Start(const std::string& text, std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {VX_PROGRAM_FOLDER "/Vxexec.exe"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(Script(text).string());
    return std::make_unique<Child>(argv, std::string(), m_dir.string());
  }
  // Waits for the runner to end before it reads the log, then deletes the log, so that a later run
  // in the same test is judged by its own lines alone.
  RunResult Finish(Child& runner) {
    RunResult run;
    run.code = runner.Finish(run.output);
    run.log = ReadAll(m_dir / "scripts/job.History.Txt");
    fs::remove(m_dir / "scripts/job.History.Txt");
    return run;
  }
  RunResult Run(const std::string& text, std::vector<std::string> options = {}) {
    // The temporary pointer from Start lives until the whole expression ends, so the reference
    // Finish holds stays valid throughout.
    return Finish(*Start(text, std::move(options)));
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(RunnerUploadSafetyTest, AFullDiskOrQuotaLeavesTheOldFileWholeAndIsNotTriedAgain) {
  struct Case {
    const char* code;
    const char* reply;
  };
  // A 4xx reply means a passing trouble in FTP and a 5xx reply a lasting one. Both rounds expect a
  // single attempt, so a lack of space has to be told apart from other 4xx replies.
  for (const Case& c :
       {Case{"452", "452 Insufficient storage space."}, Case{"552", "552 Quota exceeded."}}) {
    SCOPED_TRACE(c.code);
    fs::remove_all(Server());
    fs::create_directories(Server());
    const std::string old = RandomBytes(1'000'000, 1);
    WriteAll(Server() / "data.bin", old);
    WriteAll(Local() / "data.bin", RandomBytes(3'000'000, 2));
    const fs::path record = m_dir / "commands.txt";
    // Commands recorded in the first round would otherwise spoil the count of STOR in the second.
    fs::remove(record);
    // The new file's 3,000,000 bytes are twice this room, so the upload cannot fit, and it breaks
    // off after data has begun to arrive.
    StartFull({"room=1500000", std::string("full=") + c.code, "record=" + record.string()});
    const RunResult run =
        Run(Login() + "send \"" + L("data.bin") + "\" \"/data.bin\"\r\n", {"--retry", "2"});
    EXPECT_EQ(run.code, 1) << run.log;
    EXPECT_EQ(ReadAll(Server() / "data.bin"), old);
    EXPECT_EQ(Names(Server()), std::vector<std::string>{"data.bin"});  // no temporary file
    // The server's own reply, and no second attempt.
    EXPECT_NE(run.log.find(c.reply), std::string::npos) << run.log;
    // --retry 2 allows three attempts in all, hence "of 3". The single STOR below also rules out a
    // second upload straight onto the target.
    EXPECT_EQ(run.log.find("attempt 1 of 3"), std::string::npos) << run.log;
    EXPECT_EQ(Count(ReadAll(record), "STOR "), 1u) << ReadAll(record);
    m_server.reset();
  }
}

TEST_F(RunnerUploadSafetyTest,
       AStopDuringAnUploadLeavesTheOldFileWholeAndGivesTheStatementItsLine) {
  // pyftpdlib, and vsftpd as anonymous into its writable folder, both reading slowly.
  for (const bool vsftpd : {false, true}) {
    SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
    const fs::path served = vsftpd ? m_dir / "vsftpd/root/pub" : Server();
    fs::create_directories(served);
    const std::string old = RandomBytes(500'000, 3);
    WriteAll(served / "big.bin", old);
    // Everyone may write to the old file, so its unchanged bytes show the runner's care and not a
    // server that was denied access.
    fs::permissions(served / "big.bin", fs::perms(0666));
    WriteAll(Local() / "big.bin", RandomBytes(4'000'000, 4));
    if (vsftpd) {
      StartServer("vsftpd_server.py", {(m_dir / "vsftpd").string(), "--rate", "400000"});
    } else {
      StartFull({"rate=400000"});
    }
    const std::string login =
        vsftpd ? "Host=\"127.0.0.1\"\r\nPort=" + m_port +
                     "\r\nUser=\"anonymous\"\r\nPassword=\"x@y\"\r\nTimeout=20\r\nbinary\r\n"
                     "connect\r\n"
               : Login();
    const std::string target = vsftpd ? "/pub/big.bin" : "/big.bin";
    std::unique_ptr<Child> runner = Start(
        login + "send \"" + L("big.bin") + "\" \"" + target + "\"\r\n", {"--log-format", "json"});
    // With more than 200,000 of the 4,000,000 bytes in the temporary file, the signal is sure to
    // have an upload under way to interrupt.
    ASSERT_TRUE(WaitFor([&] { return PartialOver(served, 200'000); }, 20s));
    kill(runner->Pid(), SIGTERM);
    const RunResult run = Finish(*runner);
    EXPECT_EQ(run.code, 5) << run.log;
    EXPECT_EQ(ReadAll(served / "big.bin"), old);
    EXPECT_EQ(Names(served), std::vector<std::string>{"big.bin"});
    // The statement's line, before the run's.
    const std::size_t line = run.log.find("job.ftp:8  send \"" + L("big.bin") + "\" \"" + target +
                                          "\"  -> STOPPED by SIGTERM: ");
    ASSERT_NE(line, std::string::npos) << run.log;
    // 4,000,000 bytes divided by 1,048,576 is 3.81, shown as 3.8 MB. The search starts at the
    // statement's own line, so earlier text cannot satisfy it.
    EXPECT_NE(run.log.find(" of 3.8 MB sent; the remote file is left as it was\n", line),
              std::string::npos)
        << run.log;
    EXPECT_LT(line, run.log.find("stopped by SIGTERM")) << run.log;
    // The event stream ends the statement as stopped, with the same words.
    EXPECT_NE(run.output.find("\"outcome\":\"stopped\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the remote file is left as it was"), std::string::npos)
        << run.output;
    m_server.reset();
  }
}

// The counterpart of the 552 case: a 5xx reply alone is final there, but here the session dies
// with it, and a new connection can succeed. --retry 1 makes two attempts, so the first failure
// reads "1 of 2".
TEST_F(RunnerUploadSafetyTest, AConnectionThatDropsAfterA5xxReplyIsTriedAgain) {
  WriteAll(Server() / "x.bin", "old");
  const std::string data = RandomBytes(2'000'000, 5);
  WriteAll(Local() / "x.bin", data);
  StartFull({"oops=1"});
  const RunResult run =
      Run(Login() + "send \"" + L("x.bin") + "\" \"/x.bin\"\r\n", {"--retry", "1"});
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_NE(run.log.find("attempt 1 of 2 failed"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("500 OOPS: child died"), std::string::npos) << run.log;
  EXPECT_EQ(ReadAll(Server() / "x.bin"), data);
  // The first attempt's temporary file must be gone as well, though the session that wrote it
  // died.
  EXPECT_EQ(Names(Server()), std::vector<std::string>{"x.bin"});
}

TEST_F(RunnerUploadSafetyTest, AServerThatRenamesNoFileOverAnotherGetsDirectUploadsWithOneNote) {
  WriteAll(Server() / "up/a.txt", "old a");
  WriteAll(Server() / "up/b.txt", "old b");
  WriteAll(Local() / "a.txt", "new a");
  WriteAll(Local() / "b.txt", "new b");
  WriteAll(Local() / "c.txt", "new c");
  StartFull({"norenameover"});
  // The first statement sends one file, the second sends all three, so a.txt goes up twice and
  // c.txt has no old file to replace.
  const RunResult run = Run(Login() + "send \"" + L("a.txt") + "\" \"/up/a.txt\"\r\nsend \"" +
                            L("*.txt") + "\" \"/up\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Server() / "up/a.txt"), "new a");
  EXPECT_EQ(ReadAll(Server() / "up/b.txt"), "new b");
  EXPECT_EQ(ReadAll(Server() / "up/c.txt"), "new c");
  EXPECT_EQ(Names(Server()), (std::vector<std::string>{"up", "up/a.txt", "up/b.txt", "up/c.txt"}));
  // Three of the four uploads meet an existing file, yet one note is expected: what the first
  // statement learned about the server has to carry over to the second.
  EXPECT_EQ(Count(run.log, "did not rename a complete upload over its target"), 1u) << run.log;
  EXPECT_NE(run.log.find("553 Rename over an existing file is not allowed."), std::string::npos)
      << run.log;
}

TEST_F(RunnerUploadSafetyTest, DirectUploadsAreTheWayTheOptionChooses) {
  WriteAll(Server() / "a.txt", "old a");
  WriteAll(Local() / "a.txt", "new a");
  StartFull({});
  // The inode number tells the two ways apart where the content cannot: writing in place keeps it,
  // while a rename brings in the other file's.
  struct stat before {};
  ASSERT_EQ(::stat((Server() / "a.txt").c_str(), &before), 0);
  RunResult run =
      Run(Login() + "send \"" + L("a.txt") + "\" \"/a.txt\"\r\n", {"--upload-mode", "direct"});
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Server() / "a.txt"), "new a");
  struct stat after {};
  ASSERT_EQ(::stat((Server() / "a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // written in place, not renamed over
  WriteAll(Local() / "a.txt", "newer a");
  run = Run(Login() + "send \"" + L("a.txt") + "\" \"/a.txt\"\r\n");
  EXPECT_EQ(ReadAll(Server() / "a.txt"), "newer a");
  ASSERT_EQ(::stat((Server() / "a.txt").c_str(), &after), 0);
  // The temporary file exists beside the old one until the rename, so it cannot have been given
  // the same inode number.
  EXPECT_NE(after.st_ino, before.st_ino);  // the default: a new file renamed over the old
  // An unknown mode is refused with exit code 4, unlike the 1 of a failed statement.
  EXPECT_EQ(Run(Login(), {"--upload-mode", "sideways"}).code, 4);
}

TEST_F(RunnerUploadSafetyTest, AServerFrozenInTheMiddleOfATreeEndsItWithinTwoTimeouts) {
  constexpr int kTimeout = 4;
  struct Case {
    const char* statement;
    bool upload;
  };
  for (const Case& c : {Case{"gettree", false}, Case{"sendtree", true}}) {
    SCOPED_TRACE(c.statement);
    fs::remove_all(Server());
    fs::remove_all(Local());
    const std::string old = "old";
    for (int i = 0; i < 6; ++i) {
      const std::string name = "tree/f" + std::to_string(i);
      // Seeds 10 to 15 make all six files differ, so content stored under the wrong name would
      // fail the comparison at the end.
      WriteAll((c.upload ? Local() : Server()) / name, RandomBytes(1'000'000, 10 + i));
      if (c.upload) WriteAll(Server() / name, old);
    }
    // In the gettree round nothing has written to the local folder yet, and the listing of it
    // further down throws if it is missing.
    fs::create_directories(Local());
    StartServer("ftp_server.py", {Server().string(), kUser, kPassword, "200000"});
    const std::string script = Login(kTimeout) + c.statement +
                               (c.upload ? " \"" + L("tree") + "\" \"/tree\"\r\n"
                                         : " \"/tree\" \"" + L("tree") + "\"\r\n");
    std::unique_ptr<Child> runner = Start(script);
    // Frozen while the first file moves: connections are taken, nothing is answered.
    const fs::path receiving = c.upload ? Server() : Local();
    // One byte in a temporary file is enough here: it shows that the first file is moving. The
    // side to watch is the one that receives.
    ASSERT_TRUE(WaitFor([&] { return PartialOver(receiving, 0); }, 20s));
    // SIGSTOP halts the process while the kernel keeps its sockets open, so the runner meets
    // silence and not a closed connection. Only its timeout can end the wait.
    kill(m_server->Pid(), SIGSTOP);
    const auto frozen = std::chrono::steady_clock::now();
    const RunResult run = Finish(*runner);
    const auto took = std::chrono::steady_clock::now() - frozen;
    // A stopped process does not act on an ordinary termination signal until it is continued, so
    // this comes before the server is let go.
    kill(m_server->Pid(), SIGCONT);
    EXPECT_EQ(run.code, 1) << run.log;
    // The stall's timeout, then half of one for the new connection that finds the server gone.
    EXPECT_LT(took, std::chrono::seconds(2 * kTimeout)) << run.log;
    EXPECT_NE(run.log.find("not tried: the server cannot be reached any more"), std::string::npos)
        << run.log;
    for (const auto& e : fs::recursive_directory_iterator(Local())) {
      EXPECT_EQ(e.path().filename().string().find(".vxpart-"), std::string::npos) << e.path();
    }
    if (c.upload) {
      // Every file on the server is whole, old or new; the one cut short is left under its
      // temporary name, which the log names.
      for (int i = 0; i < 6; ++i) {
        const std::string name = "tree/f" + std::to_string(i);
        const std::string held = ReadAll(Server() / name);
        // Files finished before the freeze hold the new bytes, and the others still hold "old"; a
        // mixture or a shortened file matches neither.
        EXPECT_TRUE(held == old || held == ReadAll(Local() / name)) << name;
      }
      EXPECT_NE(run.log.find("is left on the server, which stopped answering"), std::string::npos)
          << run.log;
    }
    m_server.reset();
  }
}

// vsftpd on a tmpfs of 2 MB, which the upload fills: vsftpd answers "451 Failure writing to local
// file." and drops the data connection.
TEST_F(RunnerUploadSafetyTest, AFullDiskUnderVsftpdLeavesTheOldFileWhole) {
  const fs::path pub = m_dir / "vsftpd/root/pub";
  fs::create_directories(pub);
  // Mounted before any file is written, because the mount hides what the folder held. Mode 0777
  // lets the anonymous user create files in it.
  if (::mount("tmpfs", pub.c_str(), "tmpfs", 0, "size=2m,mode=0777") != 0) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (not root?)";
  }
  // Unmounts on every way out of the test, a failed ASSERT included, and before TearDown, which
  // could not remove a folder that is still a mount point. MNT_DETACH works even while a process
  // has files open there.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{pub};
  const std::string old = RandomBytes(1'000'000, 6);
  WriteAll(pub / "data.bin", old);
  fs::permissions(pub / "data.bin", fs::perms(0666));
  // The old file leaves about 1.1 MB of the 2,097,152 bytes free, so these 3,000,000 must run out
  // of space.
  WriteAll(Local() / "data.bin", RandomBytes(3'000'000, 7));
  StartServer("vsftpd_server.py", {(m_dir / "vsftpd").string()});
  const RunResult run = Run("Host=\"127.0.0.1\"\r\nPort=" + m_port +
                                "\r\nUser=\"anonymous\"\r\nPassword=\"x@y\"\r\nTimeout=20\r\n"
                                "binary\r\nconnect\r\nsend \"" +
                                L("data.bin") + "\" \"/pub/data.bin\"\r\n",
                            {"--retry", "2"});
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_EQ(ReadAll(pub / "data.bin"), old);
  EXPECT_EQ(Names(pub), std::vector<std::string>{"data.bin"});
  EXPECT_NE(run.log.find("451 Failure writing to local file."), std::string::npos) << run.log;
  // The 451 reply is a 4xx one, and --retry 2 would permit three attempts, yet the full disk has
  // to end the statement at the first.
  EXPECT_EQ(run.log.find("attempt 1 of 3"), std::string::npos) << run.log;
  // The server is let go while its folder is still mounted; the unmount follows when the test body
  // ends.
  m_server.reset();
}
