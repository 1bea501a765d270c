// The runner over SFTP against OpenSSH's sshd, run by the fixture as the current user with a host
// key and an authorised user key of its own, in a HOME of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

// Drives the runner with small job scripts and checks its exit code, its log and the files it
// leaves. Each test gets a folder of its own holding a "server" and a "local" tree; the server
// works on the same disk, so a test prepares and inspects both sides directly. SetUp has to start
// the server before a script can be built, because Login() puts the port the server reported into
// the script's header. A test then appends its commands to that header and hands the text to Run,
// which returns the outcome to check.
class RunnerSftpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time apart; the removal below
    // clears what an earlier process with the same id may have left.
    m_dir = fs::temp_directory_path() /
            ("vx-sftp-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Server());
    fs::create_directories(Local());
    fs::create_directories(m_dir / "home");
    m_server = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", VX_FIXTURES "/sftp_server.py", (m_dir / "home").string()});
    m_port = m_server->FirstLine();
    ASSERT_FALSE(m_port.empty()) << "the test SSH server did not start";
    // The runner finds known_hosts and its key in ~/.ssh.
    setenv("HOME", (m_dir / "home").c_str(), 1);
    // An agent inherited from the developer's session could offer other keys, and the login would
    // no longer rest on the fixture's key alone.
    unsetenv("SSH_AUTH_SOCK");
  }
  void TearDown() override {
    // The server goes first, so that the Child is destroyed while the home folder it was started
    // with still exists.
    m_server.reset();
    fs::remove_all(m_dir);
  }

  fs::path Server() const { return m_dir / "server"; }
  fs::path Local() const { return m_dir / "local"; }
  // Gives the header only: the caller adds "connect" itself, and can put other commands after it.
  // No password is set, so the login depends on the key under HOME.
  std::string Login() const {
    return "Host=\"sftp://127.0.0.1\"\r\nPort=" + m_port + "\r\nUser=\"" +
           getpwuid(getuid())->pw_name + "\"\r\nTimeout=20\r\nbinary\r\n";
  }
  // An empty name gives the folder itself with a trailing slash, which is how the remote-cd below
  // gets its argument.
  std::string S(const char* name) const { return (Server() / name).string(); }
  std::string L(const char* name) const { return (Local() / name).string(); }
  // Every call uses the same job.ftp, so a second run in one test replaces the script of the
  // first.
  RunResult Run(const std::string& text) {
    const fs::path script = m_dir / "job.ftp";
    WriteAll(script, text);
    return RunRunner(script, {}, {}, m_dir);
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(RunnerSftpTest, AnUploadOverAFileIsANewFileRenamedOverIt) {
  // OpenSSH's server renames over a file (posix-rename@openssh.com): the old file is replaced
  // in one step, never written in place, and no temporary file stays.
  WriteAll(Server() / "f.txt", "old");
  WriteAll(Local() / "f.txt", "new");
  struct stat before {};
  ASSERT_EQ(::stat((Server() / "f.txt").c_str(), &before), 0);
  const RunResult run =
      Run(Login() + "connect\r\nsend \"" + L("f.txt") + "\" \"" + S("f.txt") + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Server() / "f.txt"), "new");
  struct stat after {};
  ASSERT_EQ(::stat((Server() / "f.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Server())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"f.txt"});
  EXPECT_EQ(run.log.find("did not rename"), std::string::npos) << run.log;
}

// A tree both ways, its files' requests sent one behind another (a file's writes, its time and
// its close; a read told the size): every file arrives byte for byte with its time, and one whose
// target is a folder on the server fails alone, leaving the folder as it was.
TEST_F(RunnerSftpTest, ATreeArrivesWholeBothWaysAndAFailingFileFailsAlone) {
  const std::chrono::sys_seconds when{std::chrono::seconds(1'600'000'000)};
  std::mt19937 random(3);
  std::map<std::string, std::string> files;  // by path below the tree
  const std::size_t sizes[] = {0, 1, 4096, 70000, 200001};
  for (int d = 0; d < 3; ++d) {
    for (int f = 0; f < 5; ++f) {
      const std::string name = "d" + std::to_string(d) + "/f" + std::to_string(f);
      std::string bytes(sizes[(d + f) % 5], '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      WriteAll(Local() / "tree" / name, bytes);
      fs::last_write_time(Local() / "tree" / name, fs::file_time_type::clock::from_sys(
                                                       when + std::chrono::hours(d * 5 + f)));
      files[name] = bytes;
    }
  }
  WriteAll(Server() / "up/d1/f2/keep", "kept");  // where d1/f2 would go
  const RunResult run = Run(Login() + "connect\r\nsendtree \"" + L("tree") + "\" \"" + S("up") +
                            "\"\r\ngettree \"" + S("up") + "\" \"" + L("back") + "\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_NE(run.log.find("f2  -> FAILED"), std::string::npos) << run.log;
  auto seconds = [](const fs::path& p) {
    return std::chrono::floor<std::chrono::seconds>(
        fs::file_time_type::clock::to_sys(fs::last_write_time(p)));
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const int hours = (name[1] - '0') * 5 + (name[4] - '0');
    if (name == "d1/f2") continue;
    EXPECT_EQ(ReadAll(Server() / "up" / name), bytes);
    EXPECT_EQ(seconds(Server() / "up" / name), when + std::chrono::hours(hours));
    EXPECT_EQ(ReadAll(Local() / "back" / name), bytes);
    EXPECT_EQ(seconds(Local() / "back" / name), when + std::chrono::hours(hours));
  }
  EXPECT_EQ(ReadAll(Server() / "up/d1/f2/keep"), "kept");
  EXPECT_EQ(ReadAll(Local() / "back/d1/f2/keep"), "kept");
  for (const fs::path& root : {Server(), Local()}) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      EXPECT_EQ(e.path().filename().string().find(".vxpart-"), std::string::npos) << e.path();
    }
  }
}

namespace {

// The paths of the lines of the log that tell of one entry ("    <path>  -> FAILED: ..." or
// "  -> skipped: ...") and lie below `root`, in the log's order.
std::vector<std::string> LoggedEntries(const std::string& log, const fs::path& root) {
  std::vector<std::string> out;
  const std::string prefix = "    " + root.string() + "/";
  for (std::size_t at = 0; (at = log.find(prefix, at)) != std::string::npos; ++at) {
    const std::size_t arrow = log.find("  -> ", at);
    const std::size_t end = log.find('\n', at);
    if (arrow < end) out.push_back(log.substr(at + 4, arrow - at - 4));
  }
  return out;
}

// The paths of `wanted` in the order a tree's walk reaches them: each folder's entries in the
// order the file system lists them, a folder's contents right after it.
std::vector<std::string> InWalkOrder(const fs::path& root, const std::set<std::string>& wanted) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (wanted.contains(e.path().string())) out.push_back(e.path().string());
  }
  return out;
}

bool AnyPartLeft(const fs::path& root) {
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.path().filename().string().find(".vxpart-") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// A tree of more files than the connection keeps under way at once, and more than one batch of
// them, nested four deep, with empty files and files of many blocks: every file arrives byte for
// byte both ways; those whose target is a folder in the way fail alone, wherever they are; and
// the log tells of the failures and the skipped links in the tree's order, as one file after
// another would.
TEST_F(RunnerSftpTest, AWideTreeMovesWholeOnOneConnectionAndLogsInTheTreesOrder) {
  std::mt19937 random(11);
  std::map<std::string, std::string> files;  // by path below the tree
  const std::vector<std::string> folders = {"", "a/", "a/b/", "a/b/c/", "a/b/c/d/", "e/"};
  for (int i = 0; i < 300; ++i) {
    const std::string name = folders[i % folders.size()] + "f" + std::to_string(i);
    std::string bytes(i % 7 == 0 ? 0 : (i % 50 == 1 ? 300'000 : random() % 9000), '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteAll(Local() / "tree" / name, bytes);
    files[name] = bytes;
  }
  // Folders in the way of a few files, one way and the other; links that lead nowhere, which
  // the walks skip.
  const std::set<std::string> upBlocked = {"f0", "a/b/f2", "e/f299"};
  const std::set<std::string> backBlocked = {"a/f1", "a/b/c/d/f100", "e/f5"};
  for (const std::string& name : upBlocked) WriteAll(Server() / "up" / name / "keep", "kept");
  for (const std::string& name : backBlocked) WriteAll(Local() / "back" / name / "keep", "kept");
  fs::create_symlink(m_dir / "nowhere", Local() / "tree/a/b/gone");
  fs::create_directories(Server() / "up/a/b/c");
  fs::create_symlink(m_dir / "nowhere", Server() / "up/a/b/c/gone");
  if (geteuid() != 0) {  // root reads any file
    fs::permissions(Local() / "tree/a/b/c/f3", fs::perms::none);
  }
  const RunResult run = Run(Login() + "connect\r\nsendtree \"" + L("tree") + "\" \"" + S("up") +
                            "\"\r\ngettree \"" + S("up") + "\" \"" + L("back") + "\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  const bool unreadable = geteuid() != 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    if (upBlocked.contains(name)) {
      EXPECT_EQ(ReadAll(Server() / "up" / name / "keep"), "kept");
      continue;
    }
    if (unreadable && name == "a/b/c/f3") {
      EXPECT_FALSE(fs::exists(Server() / "up" / name));
      continue;
    }
    EXPECT_EQ(ReadAll(Server() / "up" / name), bytes);
    if (backBlocked.contains(name)) {
      EXPECT_EQ(ReadAll(Local() / "back" / name / "keep"), "kept");
    } else {
      EXPECT_EQ(ReadAll(Local() / "back" / name), bytes);
    }
  }
  EXPECT_FALSE(AnyPartLeft(Server())) << run.log;
  EXPECT_FALSE(AnyPartLeft(Local())) << run.log;

  std::set<std::string> upLogged = {L("tree") + "/a/b/gone"};
  for (const std::string& name : upBlocked) upLogged.insert(L("tree") + "/" + name);
  if (unreadable) upLogged.insert(L("tree") + "/a/b/c/f3");
  EXPECT_EQ(LoggedEntries(run.log, Local() / "tree"), InWalkOrder(Local() / "tree", upLogged))
      << run.log;
  std::set<std::string> backLogged = {S("up") + "/a/b/c/gone"};
  for (const std::string& name : backBlocked) backLogged.insert(S("up") + "/" + name);
  EXPECT_EQ(LoggedEntries(run.log, Server() / "up"), InWalkOrder(Server() / "up", backLogged))
      << run.log;
}

// A stop in the middle of a tree, either way, while many files are under way at once, some of
// them over older versions: the statement ends stopped, every file that has its name holds all
// of its old or all of its new bytes, no temporary file is left on either side, and the log
// names each file the stop cut short, not just one of them.
TEST_F(RunnerSftpTest, AStopInTheMiddleOfATreeLeavesNoFileCutShort) {
  std::mt19937 random(12);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "d" + std::to_string(i % 3) + "/f" + std::to_string(i);
    std::string bytes(3u << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    files[name] = bytes;
    WriteAll(Local() / "tree" / name, bytes);
    WriteAll(Server() / "tree" / name, bytes);
  }
  for (const bool send : {true, false}) {
    SCOPED_TRACE(send ? "SENDTREE" : "GETTREE");
    const fs::path to = send ? Server() / "up" : Local() / "down";
    const std::string statement = send ? "sendtree \"" + L("tree") + "\" \"" + to.string() + "\""
                                       : "gettree \"" + S("tree") + "\" \"" + to.string() + "\"";
    for (int i = 0; i < 64; i += 4) {
      WriteAll(to / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i)), "old");
    }
    WriteAll(m_dir / "job.ftp", Login() + "connect\r\n" + statement + "\r\n");
    Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "job.ftp").string()}, {},
                 m_dir.string());
    // Stopped once the first temporary file holds some of its bytes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto underWay = [&] {
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(to, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().find(".vxpart-") != std::string::npos &&
            fs::file_size(it->path(), ec) > 0) {
          return true;
        }
      }
      return false;
    };
    while (!underWay() && std::chrono::steady_clock::now() < deadline) {
    }
    kill(runner.Pid(), SIGTERM);
    std::string output;
    EXPECT_EQ(runner.Finish(output), 5) << output;
    const std::string log = ReadAll(m_dir / "job.History.Txt");
    fs::remove(m_dir / "job.History.Txt");
    EXPECT_NE(log.find(statement + "  -> STOPPED by SIGTERM"), std::string::npos) << log;
    std::size_t arrived = 0;
    for (const auto& [name, bytes] : files) {
      if (!fs::exists(to / name)) continue;
      const std::string now = ReadAll(to / name);
      if (now == "old") continue;
      ++arrived;
      EXPECT_TRUE(now == bytes) << name;
    }
    EXPECT_LT(arrived, files.size()) << "the tree was done before the stop";
    EXPECT_FALSE(AnyPartLeft(to)) << log;
    // The statement's line names one file cut short; each other one under way has its own line.
    const std::string from = send ? L("tree") : S("tree");
    const std::string left = send ? " sent; the remote file is" : " received; the local file is";
    std::set<std::string> named;
    for (std::size_t at = log.find(from + "/"); at != std::string::npos;
         at = log.find(from + "/", at + 1)) {
      const std::size_t end = log.find('\n', at);
      const std::string line = log.substr(at, end - at);
      const std::size_t cut = line.find(": ");
      const std::size_t stopped = line.find("  -> STOPPED: ");
      if (line.find(left) == std::string::npos) continue;
      named.insert(line.substr(0, std::min(cut, stopped)));
    }
    EXPECT_GT(named.size(), 1u) << "the many files under way at the stop are not all named\n"
                                << log;
  }
}

// Two runs take trees into one local folder at once, listed in different orders (the second's
// names in capitals, made lower on the way): each run holds the locks of its complete downloads
// until their batch takes its names, so each may wait for a file the other holds. Neither waits
// out its timeout: both succeed, and every file is whole, the one version or the other.
TEST_F(RunnerSftpTest, TwoRunsIntoOneTreeInOtherOrdersBothEndWithoutWaitingOut) {
  std::mt19937 random(13);
  constexpr int kFiles = 60;
  std::vector<std::string> first;
  std::vector<std::string> second;
  for (int i = 0; i < kFiles; ++i) {
    for (std::vector<std::string>* side : {&first, &second}) {
      std::string bytes(1u << 20, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      side->push_back(bytes);
    }
    WriteAll(Server() / "a" / ("f" + std::to_string(i)), first.back());
    WriteAll(Local() / "down" / ("f" + std::to_string(i)), "old");
  }
  for (int i = kFiles - 1; i >= 0; --i) {
    WriteAll(Server() / "b" / ("F" + std::to_string(i)), second[static_cast<std::size_t>(i)]);
  }
  const std::string into = " \"" + L("down") + "\"\r\n";
  fs::create_directories(m_dir / "one");
  fs::create_directories(m_dir / "two");
  WriteAll(m_dir / "one/job.ftp", Login() + "connect\r\ngettree \"" + S("a") + "\"" + into);
  WriteAll(m_dir / "two/job.ftp",
           Login() + "forceloweron\r\nconnect\r\ngettree \"" + S("b") + "\"" + into);
  const auto start = std::chrono::steady_clock::now();
  Child one({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "one/job.ftp").string()}, {},
            (m_dir / "one").string());
  Child two({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "two/job.ftp").string()}, {},
            (m_dir / "two").string());
  std::string output;
  EXPECT_EQ(one.Finish(output), 0) << ReadAll(m_dir / "one/job.History.Txt");
  EXPECT_EQ(two.Finish(output), 0) << ReadAll(m_dir / "two/job.History.Txt");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  for (int i = 0; i < kFiles; ++i) {
    const std::string now = ReadAll(Local() / "down" / ("f" + std::to_string(i)));
    EXPECT_TRUE(now == first[static_cast<std::size_t>(i)] ||
                now == second[static_cast<std::size_t>(i)])
        << "f" << i << " holds " << now.size() << " bytes of neither";
  }
  // Nothing else is left beside them: no temporary file, no lock.
  EXPECT_EQ(std::distance(fs::directory_iterator(Local() / "down"), fs::directory_iterator()),
            kFiles);
}

TEST_F(RunnerSftpTest, AnUnknownOrChangedHostKeyIsRefusedAndSaysWhatToDo) {
  const fs::path knownHosts = m_dir / "home/.ssh/known_hosts";
  // Kept so that the last step can put the accepted key back.
  const std::string right = ReadAll(knownHosts);
  WriteAll(Local() / "a.txt", "a");
  const std::string script =
      Login() + "connect\r\nsend \"" + L("a.txt") + "\" \"" + S("a.txt") + "\"\r\n";
  // With an empty file the host is unknown, which is a different case from the changed key below
  // and has its own message.
  WriteAll(knownHosts, "");
  RunResult run = Run(script);
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("not trusted"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("ssh-keyscan -p " + m_port + " 127.0.0.1"), std::string::npos) << run.log;
  // Another key for the same host and port.
  const std::string other = ReadAll(m_dir / "home/.ssh/other_host.pub");
  // A public key file reads "type key comment"; cutting at the last blank leaves "type key", which
  // known_hosts wants after the host. The brackets and port are the form for a port other than 22.
  WriteAll(knownHosts, "[127.0.0.1]:" + m_port + " " + other.substr(0, other.rfind(' ')) + "\n");
  run = Run(script);
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("CHANGED"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("ssh-keygen -R '[127.0.0.1]:" + m_port + "'"), std::string::npos)
      << run.log;
  // Covers both refused runs, so it must come before the last run, which does upload the file.
  EXPECT_FALSE(fs::exists(Server() / "a.txt"));
  WriteAll(knownHosts, right);
  // The same script succeeds with the right key, which shows that the refusals came from
  // known_hosts alone.
  EXPECT_EQ(Run(script).code, 0);
}

TEST_F(RunnerSftpTest, WhatOnlyFtpHasFailsWithAReason) {
  WriteAll(Local() / "a.txt", "a\n");
  // Both messages are expected from one run, so the script has to go on after the refused ASCII
  // send and reach the docommand.
  const RunResult run = Run(Login() + "connect\r\nascii\r\nsend \"" + L("a.txt") + "\" \"" +
                            S("a.txt") + "\"\r\nbinary\r\ndocommand \"SYST\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_NE(run.log.find("ASCII mode is FTP's"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("an SFTP server has no such command"), std::string::npos) << run.log;
}

TEST_F(RunnerSftpTest, AConnectionDroppedWhileIdleIsMadeAgainAndUploadsKeepTheirTime) {
  WriteAll(Local() / "a.txt", "a");
  WriteAll(Server() / "b.txt", "b");
  // 400 days back cannot be mistaken for the time of the upload.
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(Local() / "a.txt", then);
  // Ends the server's side of every connection the test's sshd has open.
  WriteAll(m_dir / "drop.sh", "pkill -P \"$(pgrep -o -f 'sshd -D -e -f " +
                                  (m_dir / "home/sshd/sshd_config").string() + "')\"\n");
  const RunResult run =
      Run(Login() + "connect\r\nsend \"" + L("a.txt") + "\" \"" + S("a.txt") +
          "\"\r\nlocal-execandwait \"/bin/sh\" \"" + (m_dir / "drop.sh").string() + "\"\r\nget \"" +
          S("b.txt") + "\" \"" + L("b.txt") + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "b.txt"), "b");
  // The cast drops fractions towards zero: a time ending in .7 seconds and stored as a whole
  // second differs by -0.7, which counts as 0.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                fs::last_write_time(Server() / "a.txt") - then)
                .count(),
            0);
}

namespace {

// The processes whose parent is `parent`.
std::vector<pid_t> Children(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadAll(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    int ppid = 0;
    if (close != std::string::npos &&
        std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == parent) {
      out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return out;
}

std::vector<pid_t> Descendants(pid_t parent) {
  std::vector<pid_t> out;
  for (const pid_t child : Children(parent)) {
    out.push_back(child);
    for (const pid_t below : Descendants(child)) out.push_back(below);
  }
  return out;
}

}  // namespace

// The SSH connection cut off in the middle of an append, either way (every process of the session
// killed): with a retry the target ends as what it held and the whole file after it, each byte
// once; without, the run fails and the target holds what it held and a part of the file.
TEST_F(RunnerSftpTest, AnAppendCutOffEndsWholeOrFailsWithAPartAndNeverMore) {
  std::mt19937 random(9);
  std::string old(300'000, '\0');
  for (char& c : old) c = static_cast<char>(random());
  std::string added(64u << 20, '\0');
  for (char& c : added) c = static_cast<char>(random());
  // The fixture's child is sshd; each session is a process tree below it.
  const std::vector<pid_t> fixture = Children(m_server->Pid());
  ASSERT_EQ(fixture.size(), 1u);
  const pid_t sshd = fixture.front();
  for (const bool send : {true, false}) {
    for (const char* retries : {"1", "0"}) {
      SCOPED_TRACE(std::string(send ? "APPEND-SEND" : "APPEND-GET") + ", --retry " + retries);
      const fs::path target = send ? Server() / "log.bin" : Local() / "log.bin";
      const fs::path source = send ? Local() / "more.bin" : Server() / "more.bin";
      WriteAll(target, old);
      WriteAll(source, added);
      const fs::path script = m_dir / "append.ftp";
      WriteAll(script, Login() + "connect\r\n" +
                           (send ? "append-send \"" + source.string() + "\" \"" + target.string()
                                 : "append-get \"" + source.string() + "\" \"" + target.string()) +
                           "\"\r\n");
      Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", retries, script.string()}, {},
                   m_dir.string());
      // Cut off once the first 8 MB have arrived.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      std::error_code ec;
      while (fs::file_size(target, ec) < old.size() + (8u << 20) &&
             std::chrono::steady_clock::now() < deadline) {
      }
      const std::uintmax_t cutAt = fs::file_size(target, ec);
      for (const pid_t p : Descendants(sshd)) kill(p, SIGKILL);
      ASSERT_LT(cutAt, old.size() + added.size()) << "the transfer ended before it was cut off";
      std::string output;
      const int code = runner.Finish(output);
      const std::string now = ReadAll(target);
      if (std::string(retries) == "1") {
        EXPECT_EQ(code, 0) << output;
        EXPECT_TRUE(now == old + added) << now.size() << " bytes\n" << output;
        EXPECT_NE(output.find("continued at byte "), std::string::npos) << output;
      } else {
        EXPECT_EQ(code, 1) << output;
        EXPECT_LT(now.size(), old.size() + added.size()) << output;
        EXPECT_TRUE(now.compare(0, now.size(), (old + added).substr(0, now.size())) == 0)
            << now.size() << " bytes\n"
            << output;
      }
      fs::remove(m_dir / "append.History.Txt");
    }
  }
}

// The SSH connection cut off in the middle of a tree whose files are under way together (every
// process of the session killed): with a retry, the files cut short are sent again over one new
// connection and the tree arrives whole, with no temporary file left.
TEST_F(RunnerSftpTest, ATreeCutOffMidwayIsTriedAgainAndArrivesWhole) {
  std::mt19937 random(13);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    std::string bytes(2u << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    files[name] = bytes;
    WriteAll(Local() / "tree" / name, bytes);
  }
  const std::vector<pid_t> fixture = Children(m_server->Pid());
  ASSERT_EQ(fixture.size(), 1u);
  WriteAll(m_dir / "job.ftp",
           Login() + "connect\r\nsendtree \"" + L("tree") + "\" \"" + S("up") + "\"\r\n");
  Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", "--retry", "2", (m_dir / "job.ftp").string()}, {},
               m_dir.string());
  // Cut off once the first file has its name.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto arrived = [&] {
    std::size_t count = 0;
    for (const auto& [name, bytes] : files) count += fs::exists(Server() / "up" / name) ? 1 : 0;
    return count;
  };
  while (arrived() == 0 && std::chrono::steady_clock::now() < deadline) {
  }
  for (const pid_t p : Descendants(fixture.front())) kill(p, SIGKILL);
  ASSERT_LT(arrived(), files.size()) << "the tree was done before it was cut off";
  std::string output;
  EXPECT_EQ(runner.Finish(output), 0) << output;
  for (const auto& [name, bytes] : files)
    EXPECT_TRUE(ReadAll(Server() / "up" / name) == bytes) << name;
  EXPECT_FALSE(AnyPartLeft(Server())) << output;
  EXPECT_NE(output.find("attempt 1 of 3"), std::string::npos) << output;
}

// The server frozen in the middle of a tree whose files are under way together (every process of
// sshd stopped): the files under way wait out the stall together and the tree ends in a few
// TIMEOUTs, not one or two for each file; no file that has its name on the server holds less
// than all of its bytes.
TEST_F(RunnerSftpTest, AServerFrozenUnderATreeEndsItInAFewTimeouts) {
  std::mt19937 random(14);
  std::map<std::string, std::string> files;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
    std::string bytes(2u << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    files[name] = bytes;
    WriteAll(Local() / "tree" / name, bytes);
  }
  std::string login = Login();
  login.replace(login.find("Timeout=20"), 10, "Timeout=3");
  WriteAll(m_dir / "job.ftp",
           login + "connect\r\nsendtree \"" + L("tree") + "\" \"" + S("up") + "\"\r\n");
  Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "job.ftp").string()}, {}, m_dir.string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto arrived = [&] {
    std::size_t count = 0;
    for (const auto& [name, bytes] : files) count += fs::exists(Server() / "up" / name) ? 1 : 0;
    return count;
  };
  while (arrived() == 0 && std::chrono::steady_clock::now() < deadline) {
  }
  std::vector<pid_t> frozen = Children(m_server->Pid());
  ASSERT_EQ(frozen.size(), 1u);
  for (const pid_t p : Descendants(frozen.front())) frozen.push_back(p);
  for (const pid_t p : frozen) kill(p, SIGSTOP);
  const auto stoppedAt = std::chrono::steady_clock::now();
  std::string output;
  const int code = runner.Finish(output);
  const auto took = std::chrono::steady_clock::now() - stoppedAt;
  for (const pid_t p : frozen) kill(p, SIGCONT);
  EXPECT_EQ(code, 1) << output;
  EXPECT_LT(took, std::chrono::seconds(15)) << output;  // of 3 s each
  for (const auto& [name, bytes] : files) {
    if (fs::exists(Server() / "up" / name)) {
      EXPECT_TRUE(ReadAll(Server() / "up" / name) == bytes) << name;
    }
  }
}

// A server that takes the connection and never speaks: a stop ends the wait for its greeting at
// once, and TIMEOUT ends it in its time.
TEST_F(RunnerSftpTest, ASilentServerIsLeftOnAStopOrAfterItsTimeout) {
  // Nothing calls accept: the kernel completes the connection from the listen backlog, so the
  // runner connects and then waits for a greeting that never comes.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  // The port was left at zero for the system to choose, so it has to be read back here.
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string login =
      "Host=\"sftp://127.0.0.1\"\r\nPort=" + std::to_string(ntohs(address.sin_port)) +
      "\r\nUser=\"me\"\r\n";
  using Clock = std::chrono::steady_clock;
  {
    // With 60 seconds allowed, an end within 2 seconds of the signal cannot be the timeout.
    WriteAll(m_dir / "stop.ftp", login + "Timeout=60\r\nconnect\r\n");
    // Started directly and not through Run, because the test needs the process id while the runner
    // is still waiting.
    Child runner({VX_PROGRAM_FOLDER "/Vxexec.exe", (m_dir / "stop.ftp").string()}, {},
                 m_dir.string());
    // Gives the runner time to start and reach the wait before the signal arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Clock::time_point stopped = Clock::now();
    kill(runner.Pid(), SIGTERM);
    std::string output;
    EXPECT_EQ(runner.Finish(output), 5) << output;
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(2));
    EXPECT_NE(output.find("stopped by SIGTERM"), std::string::npos) << output;
  }
  const Clock::time_point start = Clock::now();
  const RunResult run = Run(login + "Timeout=1\r\nconnect\r\n");
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(run.log.find("did not answer for 1 seconds (TIMEOUT)"), std::string::npos) << run.log;
  close(listener);
}

// Logins by password, through SSH's password method and through keyboard-interactive (PAM), each
// against a server that offers that method alone. The fixture needs root for the mount namespace
// in which its account files name the test's user.
TEST(RunnerSftpPassword, LogsInByPasswordOrKeyboardInteractiveAndNeverShowsThePassword) {
  if (geteuid() != 0) GTEST_SKIP() << "the password fixture needs root (a mount namespace)";
  // Blanks, "&" and "$(x)" would be changed by a shell, so the login also shows that the password
  // arrives unaltered.
  const char* password = "Pw with blanks & $(x)";
  for (const char* method : {"--password", "--kbdint"}) {
    const fs::path dir = fs::temp_directory_path() /
                         ("vx-sftp-pw-" + std::to_string(getpid()) + std::string(method));
    fs::remove_all(dir);
    fs::create_directories(dir / "server");
    Child server({"/usr/bin/python3", VX_FIXTURES "/sftp_server.py", (dir / "home").string(),
                  method, "vxsftp", password});
    const std::string port = server.FirstLine();
    ASSERT_FALSE(port.empty()) << method << ": the test SSH server did not start";
    setenv("HOME", (dir / "home").c_str(), 1);
    unsetenv("SSH_AUTH_SOCK");
    WriteAll(dir / "up.txt", "by password");
    // Only the password differs between the two runs, so the different outcomes come from it.
    auto run = [&](const std::string& given) {
      WriteAll(dir / "job.ftp",
               "Host=\"sftp://127.0.0.1\"\r\nPort=" + port + "\r\nUser=\"vxsftp\"\r\nPassword=\"" +
                   given + "\"\r\nTimeout=20\r\nconnect\r\nsend \"" + (dir / "up.txt").string() +
                   "\" \"" + (dir / "server/up.txt").string() + "\"\r\n");
      return RunRunner(dir / "job.ftp", {}, {}, dir);
    };
    const RunResult good = run(password);
    EXPECT_EQ(good.code, 0) << method << "\n" << good.log;
    EXPECT_EQ(ReadAll(dir / "server/up.txt"), "by password") << method;
    EXPECT_EQ((good.log + good.output).find(password), std::string::npos) << good.log;
    // up.txt is already on the server from the good run, so the refusal is judged by the exit code
    // and the log, not by the file.
    const RunResult bad = run("not it");
    EXPECT_NE(bad.code, 0) << method;
    EXPECT_NE(bad.log.find("the server refused the login of \"vxsftp\" with the password"),
              std::string::npos)
        << method << "\n"
        << bad.log;
    fs::remove_all(dir);
  }
}
