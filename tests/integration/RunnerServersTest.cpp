// The runner's transfers through every server its tests start, one table over them: pyftpdlib
// (with MLST, without it as vsftpd is, and over explicit TLS), vsftpd (plain, over TLS as Debian
// ships it, over TLS 1.3 alone), proftpd with mod_tls, and OpenSSH's sshd. Each test runs against
// each server; what only one server does stays in that server's own test file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUser[] = "tester";
constexpr char kPassword[] = "Pa55-word!";

struct ServerKind {
  const char* name;  // the test's parameter name
  const char* fixture;
  // The fixture's arguments; "{D}" stands for the server's folder.
  std::vector<std::string> arguments;
  const char* scheme;  // the HOST= prefix
  bool password;       // logs in as kUser with kPassword (vsftpd: anonymous; sshd: by key)
  // Where the folder the runner works in lies under the server's folder.
  const char* files;
  // Its name on the server; empty for the login folder's root. For sshd, its full name.
  const char* remote;
  bool tls = false;        // a certificate made for the test, in {D}/cert.pem
  bool keepsTimes = true;  // the server lets a client set a file's time
  bool proftpd = false;    // needs proftpd, which the build unpacks
  bool listsLinks = true;  // its listing tells a link to a folder from a folder
};

void PrintTo(const ServerKind& kind, std::ostream* out) { *out << kind.name; }

const std::vector<ServerKind>& Servers() {
  static const std::vector<ServerKind> kServers = {
      {.name = "pyftpdlib",
       .fixture = "ftp_server.py",
       .arguments = {"{D}/root", kUser, kPassword},
       .scheme = "",
       .password = true,
       .files = "root",
       .remote = "",
       .listsLinks = false},
      {.name = "pyftpdlib_without_mlst",
       .fixture = "nomlst_ftp_server.py",
       .arguments = {"{D}/root", kUser, kPassword},
       .scheme = "",
       .password = true,
       .files = "root",
       .remote = "",
       .keepsTimes = false,
       .listsLinks = false},
      {.name = "pyftpdlib_tls",
       .fixture = "ftps_server.py",
       .arguments = {"{D}/root", kUser, kPassword, "{D}"},
       .scheme = "ftpes://",
       .password = true,
       .files = "root",
       .remote = "",
       .tls = true,
       .listsLinks = false},
      {.name = "vsftpd",
       .fixture = "vsftpd_server.py",
       .arguments = {"{D}"},
       .scheme = "",
       .password = false,
       .files = "root/pub",
       .remote = "/pub"},
      {.name = "vsftpd_tls",
       .fixture = "vsftpd_server.py",
       .arguments = {"{D}", "--tls"},
       .scheme = "ftpes://",
       .password = false,
       .files = "root/pub",
       .remote = "/pub",
       .tls = true},
      // A server that refuses every version below TLS 1.3 leaves no way round a data connection
      // that does not resume the control connection's session.
      {.name = "vsftpd_tls13_only",
       .fixture = "vsftpd_server.py",
       .arguments = {"{D}", "--tls", "--tls13-only"},
       .scheme = "ftpes://",
       .password = false,
       .files = "root/pub",
       .remote = "/pub",
       .tls = true},
      {.name = "proftpd_tls",
       .fixture = "proftpd_server.py",
       .arguments = {"{D}", kUser, kPassword},
       .scheme = "ftpes://",
       .password = true,
       .files = "root",
       .remote = "",
       .tls = true,
       .proftpd = true},
      {.name = "sshd",
       .fixture = "sftp_server.py",
       .arguments = {"{D}/home"},
       .scheme = "sftp://",
       .password = false,
       .files = "files",
       .remote = "{D}/files"},
  };
  return kServers;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

void Age(const fs::path& path, int seconds) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

}  // namespace

class RunnerServers : public ::testing::TestWithParam<ServerKind> {
 protected:
  void SetUp() override {
    const ServerKind& kind = GetParam();
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_dir = fs::temp_directory_path() /
            ("vx-servers-" + std::to_string(getpid()) + "-" + Replaced(test, "/", "-"));
    fs::remove_all(m_dir);
    fs::create_directories(Local());
    fs::create_directories(m_dir / "server");
    if (kind.proftpd) {
      // Debian's proftpd-core and vsftpd conflict: ./test.sh unpacks proftpd beside the build.
      fs::path proftpd = VX_PROFTPD_ROOT "/usr/sbin/proftpd";
      if (!fs::exists(proftpd)) proftpd = "/usr/sbin/proftpd";
      if (!fs::exists(proftpd)) {
        GTEST_SKIP() << "no proftpd: neither unpacked in " VX_PROFTPD_ROOT
                        " (./test.sh does that) nor installed";
      }
      ::setenv("VX_PROFTPD", proftpd.c_str(), 1);
    }
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     std::string(VX_FIXTURES "/") + kind.fixture};
    for (const std::string& a : kind.arguments) {
      argv.push_back(Replaced(a, "{D}", (m_dir / "server").string()));
    }
    if (std::string(kind.files) == "root") fs::create_directories(m_dir / "server/root");
    m_server = std::make_unique<Child>(argv);
    m_port = m_server->FirstLine();
    ASSERT_FALSE(m_port.empty()) << kind.name << " did not start";
    fs::create_directories(Files());
    // The machine's own CA settings would decide otherwise.
    for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE", "SSL_CERT_DIR"}) {
      ::unsetenv(variable);
    }
    if (kind.tls) ::setenv("SSL_CERT_FILE", (m_dir / "server/cert.pem").c_str(), 1);
    if (std::string(kind.scheme) == "sftp://") {
      // The runner finds known_hosts and its key in ~/.ssh.
      ::setenv("HOME", (m_dir / "server/home").c_str(), 1);
      ::unsetenv("SSH_AUTH_SOCK");
    }
  }

  void TearDown() override {
    m_server.reset();
    std::error_code ec;
    fs::permissions(m_dir / "server/root", fs::perms::owner_all, ec);  // vsftpd's chroot
    fs::remove_all(m_dir, ec);
  }

  // Where the runner's files on the server lie, and a name there as a script writes it.
  fs::path Files() const { return m_dir / "server" / GetParam().files; }
  std::string R(const std::string& name) const {
    return Replaced(GetParam().remote, "{D}", (m_dir / "server").string()) + "/" + name;
  }
  fs::path Local() const { return m_dir / "local"; }
  std::string L(const std::string& name) const { return (Local() / name).string(); }

  // A file put on the server by the test. The sessions of vsftpd and proftpd run as another
  // user ("daemon" for root), who must be able to replace it and to write in its folders.
  void Plant(const std::string& name, const std::string& bytes) const {
    WriteAll(Files() / name, bytes);
    fs::permissions(Files() / name, fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::group_write |
                                        fs::perms::others_read | fs::perms::others_write);
    for (fs::path folder = (Files() / name).parent_path(); folder != Files();
         folder = folder.parent_path()) {
      fs::permissions(folder, fs::perms::all);
    }
  }

  // Runs the body after the login and a REMOTE-CD into the runner's folder on the server.
  RunResult Run(const std::string& body) {
    const ServerKind& kind = GetParam();
    std::string login = "Host=\"" + std::string(kind.scheme) + "127.0.0.1\"\r\nPort=" + m_port +
                        "\r\nTimeout=20\r\n";
    if (kind.password) {
      login += "User=\"" + std::string(kUser) + "\"\r\nPassword=\"" + kPassword + "\"\r\n";
    } else if (std::string(kind.scheme) == "sftp://") {
      login += "User=\"" + std::string(getpwuid(getuid())->pw_name) + "\"\r\n";
    }
    const fs::path script = m_dir / "job.ftp";
    WriteAll(script, login + "binary\r\nconnect\r\nremote-cd \"" + R("") + "\"\r\n" + body);
    RunResult run = RunRunner(script, {}, {}, m_dir);
    if (kind.password) {
      EXPECT_EQ((run.log + run.output).find(kPassword), std::string::npos) << run.log;
    }
    return run;
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

// Files sent and fetched whole, alone, into a folder the run makes and as trees, over names that
// are there from the run before; over TLS every data connection resumes the control
// connection's session (vsftpd and proftpd refuse one that does not), so no transfer falls back
// to a new connection.
TEST_P(RunnerServers, TransfersAreByteForByteRunAfterRun) {
  const std::string big = RandomBytes(3'000'000, 1);
  const std::string small = RandomBytes(40'000, 2);
  WriteAll(Local() / "big.bin", big);
  WriteAll(Local() / "small.bin", small);
  auto many = [&small](int i) { return small.substr(0, 1000 + 97 * i); };
  auto manyName = [](int i) { return (i < 20 ? "m" : "sub/m") + std::to_string(i); };
  for (int i = 0; i < 25; ++i) WriteAll(Local() / "many" / manyName(i), many(i));
  std::string body;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "f" + std::to_string(i) + ".bin";
    body += "send \"" + L("small.bin") + "\" \"" + name + "\"\r\nget \"" + name + "\" \"" +
            L("got.bin") + "\"\r\n";
  }
  body += "send \"" + L("big.bin") + "\" \"" + R("up/big.bin") + "\"\r\nget \"up/big.bin\" \"" +
          L("back.bin") + "\"\r\nsendtree \"" + L("many") + "\" \"many\"\r\nsendtree \"" +
          L("many") + "/*\" \"all\"\r\ngettree \"all/*\" \"" + L("allback") +
          "\"\r\ngetifnewer \"f1.bin\" \"" + L("newer.bin") + "\"\r\nresume-get \"f2.bin\" \"" +
          L("resumed.bin") + "\"\r\ndisconnect\r\n";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("run " + std::to_string(round + 1));
    fs::remove(Local() / "newer.bin");
    fs::remove(Local() / "resumed.bin");
    fs::remove_all(Local() / "allback");
    const RunResult run = Run((round == 0 ? "remote-md \"up\"\r\n" : "") + body);
    ASSERT_EQ(run.code, 0) << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("goes on over a new connection"), std::string::npos) << run.log;
    EXPECT_EQ(ReadAll(Files() / "up/big.bin"), big);
    EXPECT_EQ(ReadAll(Local() / "back.bin"), big);
    EXPECT_EQ(ReadAll(Files() / "f9.bin"), small);
    EXPECT_EQ(ReadAll(Local() / "got.bin"), small);
    EXPECT_EQ(ReadAll(Local() / "newer.bin"), small);
    EXPECT_EQ(ReadAll(Local() / "resumed.bin"), small);
    for (int i = 0; i < 25; ++i) {
      const std::string name = manyName(i);
      EXPECT_EQ(ReadAll(Files() / "many" / name), many(i)) << name;
      EXPECT_EQ(ReadAll(Files() / "all" / name), many(i)) << name;
      EXPECT_EQ(ReadAll(Local() / "allback" / name), many(i)) << name;
    }
  }
}

// Trees both ways: by a wildcard that leaves files out, of files the run sent and of files that
// were there; the NEW variants add what is missing and keep what is there on either side.
TEST_P(RunnerServers, TreesGoBothWaysAndTheNewVariantsKeepWhatIsThere) {
  WriteAll(Local() / "t/a.txt", "a");
  WriteAll(Local() / "t/b.log", "b");
  WriteAll(Local() / "t/sub/c.txt", "c");
  WriteAll(Local() / "t/sub/deep/d.txt", "d");
  Plant("rtree/c.txt", "rc");
  Plant("rtree/deep/d.txt", "rd");
  RunResult run = Run("sendtree \"" + L("t") + "/*.txt\" \"tree\"\r\ngettree \"tree\" \"" +
                      L("back") + "\"\r\ngettree \"rtree\" \"" + L("rtree") + "\"\r\n");
  ASSERT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Files() / "tree/sub/deep/d.txt"), "d");
  EXPECT_FALSE(fs::exists(Files() / "tree/b.log"));
  EXPECT_EQ(ReadAll(Local() / "back/a.txt"), "a");
  EXPECT_EQ(ReadAll(Local() / "back/sub/c.txt"), "c");
  EXPECT_EQ(ReadAll(Local() / "back/sub/deep/d.txt"), "d");
  EXPECT_EQ(ReadAll(Local() / "rtree/c.txt"), "rc");
  EXPECT_EQ(ReadAll(Local() / "rtree/deep/d.txt"), "rd");

  WriteAll(Local() / "back/a.txt", "mine");
  Plant("tree/sub/new.txt", "new");
  WriteAll(Local() / "t/a.txt", "changed");
  WriteAll(Local() / "t/sub/e.txt", "e");
  run = Run("gettreenew \"tree\" \"" + L("back") + "\"\r\nsendtreenew \"" + L("t") +
            "/*.txt\" \"tree\"\r\n");
  ASSERT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "back/sub/new.txt"), "new");
  EXPECT_EQ(ReadAll(Local() / "back/a.txt"), "mine");
  EXPECT_EQ(ReadAll(Files() / "tree/sub/e.txt"), "e");
  EXPECT_EQ(ReadAll(Files() / "tree/a.txt"), "a");
}

// The times a server tells (by MLST, or by LIST and MDTM, or SFTP's attributes) decide the
// newer, older and new variants, with a local copy or none.
TEST_P(RunnerServers, NewerAndOlderFollowTheServersTimes) {
  struct Case {
    const char* command;
    int serverAge;  // seconds before now; the local copy is 1000 s old
    bool localExists;
    bool transferred;
  };
  for (const Case& c :
       {Case{"getifnewer", 10, true, true}, Case{"getifnewer", 5000, true, false},
        Case{"getifnewer", 10, false, true}, Case{"getifolder", 5000, true, true},
        Case{"getifolder", 10, true, false}, Case{"getifolder", 10, false, false},
        Case{"getifnew", 10, true, false}, Case{"getifnew", 5000, false, true},
        Case{"sendifnewer", 5000, true, true}, Case{"sendifnewer", 10, true, false},
        Case{"sendifolder", 10, true, true}, Case{"sendifolder", 5000, true, false}}) {
    SCOPED_TRACE(std::string(c.command) + " server age " + std::to_string(c.serverAge) +
                 (c.localExists ? "" : ", no local copy"));
    fs::remove(Local() / "f.txt");
    Plant("f.txt", "server");
    Age(Files() / "f.txt", c.serverAge);
    if (c.localExists) {
      WriteAll(Local() / "f.txt", "local");
      Age(Local() / "f.txt", 1000);
    }
    const bool get = std::string(c.command).starts_with("get");
    const RunResult run = Run(c.command + (get ? " \"f.txt\" \"" + L("f.txt") + "\"\r\n"
                                               : " \"" + L("f.txt") + "\" \"f.txt\"\r\n"));
    ASSERT_EQ(run.code, 0) << run.log;
    const std::string expected = c.transferred ? (get ? "server" : "local")
                                               : (get ? (c.localExists ? "local" : "") : "server");
    EXPECT_EQ(ReadAll((get ? Local() : Files()) / "f.txt"), expected) << run.log;
  }
}

// Two uploads in one session keep their files' times: the second, after a server refused the
// ways it lacks, by the one it has; a server with no way keeps the upload's time, and the upload
// does not fail for it. SENDIFNEWER then finds nothing newer to send.
TEST_P(RunnerServers, AnUploadKeepsItsTime) {
  const auto then = fs::file_time_type::clock::now() - std::chrono::hours(50);
  for (const char* name : {"old.txt", "older.txt"}) {
    WriteAll(Local() / name, "old");
    fs::last_write_time(Local() / name, then);
  }
  const RunResult run = Run("send \"" + L("old.txt") + "\" \"old.txt\"\r\nsend \"" +
                            L("older.txt") + "\" \"older.txt\"\r\n");
  ASSERT_EQ(run.code, 0) << run.log;
  for (const char* name : {"old.txt", "older.txt"}) {
    EXPECT_EQ(ReadAll(Files() / name), "old") << name;
    const auto kept = fs::last_write_time(Files() / name);
    if (GetParam().keepsTimes) {
      EXPECT_LT(std::chrono::abs(kept - then), std::chrono::seconds(2)) << name << run.log;
    } else {
      // A server that lets no client set a time keeps the upload's own.
      EXPECT_LT(std::chrono::abs(kept - fs::file_time_type::clock::now()), std::chrono::minutes(1))
          << name << run.log;
    }
  }
  const RunResult again = Run("sendifnewer \"" + L("old.txt") + "\" \"old.txt\"\r\n");
  EXPECT_NE(again.log.find("as wanted"), std::string::npos) << again.log;
}

// A linked file is fetched as the file it points to, alone, in a tree or by a wildcard. A link
// to a folder outside the tree is left out and said so, with its target, where the listing tells
// a link from a folder (pyftpdlib lists the folder that a link inside its root points to).
TEST_P(RunnerServers, LinkedFilesAreFetchedAsWhatTheyPointToAndFolderLinksStayInTheTree) {
  const std::string bytes(5000, 'v');
  Plant("tree/a.bin", bytes);
  Plant("other/secret.txt", "secret");
  fs::create_symlink("a.bin", Files() / "tree/alias.bin");  // listed with the link's own size
  fs::create_directory_symlink("../other", Files() / "tree/out");
  const RunResult run =
      Run("gettree \"" + R("tree") + "\" \"" + L("got") + "\"\r\nget \"tree/alias.bin\" \"" +
          L("one.bin") + "\"\r\nget \"tree/*.bin\" \"" + L("wild") + "\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Local() / "got/alias.bin"), bytes);
  EXPECT_EQ(ReadAll(Local() / "one.bin"), bytes);
  EXPECT_EQ(ReadAll(Local() / "wild/alias.bin"), bytes);
  if (!GetParam().listsLinks) return;
  EXPECT_FALSE(fs::exists(Local() / "got/out")) << run.log;
  // proftpd's listing does not tell where a link points.
  const std::string target = GetParam().proftpd ? "its target is not told" : R("other");
  EXPECT_NE(run.log.find(R("tree/out") + "  -> skipped: a link to a folder outside the tree (" +
                         target + ")"),
            std::string::npos)
      << run.log;
}

// Renames (names with blanks), deletions and a listing of the folder.
TEST_P(RunnerServers, RenamesDeletionsAndListings) {
  Plant("old name.txt", "renamed");
  Plant("gone.txt", "x");
  const RunResult run =
      Run("remote-rename \"old name.txt\" \"new name.txt\"\r\nremote-delete \"gone.txt\"\r\n"
          "remote-list\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(ReadAll(Files() / "new name.txt"), "renamed");
  EXPECT_FALSE(fs::exists(Files() / "old name.txt"));
  EXPECT_FALSE(fs::exists(Files() / "gone.txt"));
  EXPECT_NE(run.log.find("new name.txt"), std::string::npos) << run.log;
}

INSTANTIATE_TEST_SUITE_P(On, RunnerServers, ::testing::ValuesIn(Servers()),
                         [](const ::testing::TestParamInfo<ServerKind>& server) {
                           return std::string(server.param.name);
                         });
