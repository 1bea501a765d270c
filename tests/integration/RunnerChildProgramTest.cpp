// The programs a script starts (LOCAL-EXECANDWAIT, LOCAL-EXEC) as the real runner starts them:
// the descriptors they get, a stop that reaches what they started in turn, output that cannot
// pass for the runner's events; and a loop that would fill the disk.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Seconds = std::chrono::duration<double>;

namespace {

constexpr char kUser[] = "tester";
constexpr char kPassword[] = "Pa55-word!";

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Every line of a --log-format json output, each of which must be an event.
std::vector<json> Events(const std::string& output) {
  std::vector<json> events;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const json event = json::parse(line, nullptr, false);
    EXPECT_TRUE(event.is_object() && event.contains("event") && event["event"].is_string())
        << "not an event of the runner's: " << line;
    events.push_back(event);
  }
  return events;
}

std::vector<std::string> LogTexts(const std::vector<json>& events) {
  std::vector<std::string> texts;
  for (const json& e : events) {
    if (e.value("event", "") == "log") texts.push_back(e.value("text", ""));
  }
  return texts;
}

bool Holds(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Whether a process of the group still runs (one that ended but was not reaped does not).
bool GroupRuns(pid_t group) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
    const std::string stat = ReadAll(e.path() / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long parent = 0;
    long pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
        pgrp == group && state != 'Z') {
      return true;
    }
  }
  return false;
}

}  // namespace

class RunnerChildProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-child-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Local());
  }

  void TearDown() override {
    // A program a failed test left behind.
    for (const pid_t group : m_groups) ::kill(-group, SIGKILL);
    m_server.reset();
    m_sftp.reset();
    fs::remove_all(m_dir);
  }

  fs::path Local() const { return m_dir / "local"; }
  fs::path ScriptPath() const { return m_dir / "job.ftp"; }
  fs::path LogPath() const { return m_dir / "job.History.Txt"; }

  void WriteScript(std::string text) {
    for (std::size_t at; (at = text.find("{L}")) != std::string::npos;) {
      text.replace(at, 3, Local().string());
    }
    WriteAll(ScriptPath(), text);
  }

  std::string Login() {
    if (!m_server) {
      fs::create_directories(m_dir / "server");
      m_server = std::make_unique<Child>(
          std::vector<std::string>{"/usr/bin/python3", VX_FIXTURES "/ftp_server.py",
                                   (m_dir / "server").string(), kUser, kPassword});
      m_port = m_server->FirstLine();
      EXPECT_FALSE(m_port.empty()) << "the test FTP server did not start";
    }
    return "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nUser=\"" + kUser + "\"\r\nPassword=\"" +
           kPassword + "\"\r\nTimeout=20\r\n";
  }

  // An SSH server with SFTP, whose keys the runner finds in a HOME of the test's own.
  std::string SftpLogin() {
    fs::create_directories(m_dir / "home");
    m_sftp = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", VX_FIXTURES "/sftp_server.py", (m_dir / "home").string()});
    const std::string port = m_sftp->FirstLine();
    EXPECT_FALSE(port.empty()) << "the test SSH server did not start";
    setenv("HOME", (m_dir / "home").c_str(), 1);
    unsetenv("SSH_AUTH_SOCK");
    return "Host=\"sftp://127.0.0.1\"\r\nPort=" + port + "\r\nUser=\"" +
           getpwuid(getuid())->pw_name + "\"\r\nTimeout=20\r\n";
  }

  // The runner with `options` on the script, through a shell that gives it `redirections`
  // ("3>file"); its standard error goes to err.txt.
  std::unique_ptr<Child> Start(const std::string& options, const std::string& redirections = "") {
    const std::string command = "exec " + Quoted(VX_PROGRAM_FOLDER "/Vxexec.exe") + " " + options +
                                " " + Quoted(ScriptPath().string()) + " 2>" +
                                Quoted((m_dir / "err.txt").string()) + " " + redirections;
    return std::make_unique<Child>(std::vector<std::string>{"/bin/sh", "-c", command}, "",
                                   m_dir.string());
  }

  struct Ran {
    int code = -1;
    std::string output;
    std::string log;
    std::string err;
  };
  Ran Finish(Child& runner) {
    Ran ran;
    ran.code = runner.Finish(ran.output);
    ran.log = ReadAll(LogPath());
    ran.err = ReadAll(m_dir / "err.txt");
    return ran;
  }
  Ran Run(const std::string& options, const std::string& redirections = "") {
    const std::unique_ptr<Child> runner = Start(options, redirections);
    return Finish(*runner);
  }

  // The text of a file a program writes, once it is there (up to ten seconds).
  std::string Awaited(const fs::path& path) {
    for (int i = 0; i < 200; ++i) {
      const std::string text = ReadAll(path);
      if (!text.empty() && text.back() == '\n') return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << path << " did not appear";
    return {};
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::unique_ptr<Child> m_sftp;
  std::string m_port;
  std::vector<pid_t> m_groups;
};

TEST_F(RunnerChildProgramTest, AProgramGetsOnlyTheStandardDescriptorsWhileConnected) {
  // Connected (FTP, SFTP), the runner holds the connection, the log, the event stream (and what
  // its own caller left open: a descriptor 4 here). The program notes its open descriptors (fstat
  // opens none of its own).
  WriteAll(Local() / "fds.py",
           "import os, sys\n"
           "def is_open(fd):\n"
           "    try:\n"
           "        os.fstat(fd)\n"
           "        return True\n"
           "    except OSError:\n"
           "        return False\n"
           "held = [str(fd) for fd in range(4096) if is_open(fd)]\n"
           "open(sys.argv[1], 'w').write(' '.join(held) + '\\n')\n"
           "print('listed')\n");
  struct Case {
    const char* options;
    const char* redirections;
  };
  const Case cases[] = {{"--log-format json", "4</dev/null"},
                        {"--events 3", "3>'events.txt' 4</dev/null"},
                        {"", "4</dev/null"}};
  for (const std::string& login : {Login(), SftpLogin()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(login.substr(0, 24) + " " + c.options);
      WriteScript(login +
                  "connect\r\n"
                  "local-execandwait \"/usr/bin/python3\" \"{L}/fds.py\" \"{L}/fds.txt\"\r\n"
                  "disconnect\r\n");
      fs::remove(Local() / "fds.txt");
      fs::remove(LogPath());
      const Ran ran = Run(c.options, c.redirections);
      EXPECT_EQ(ran.code, 0) << ran.log;
      EXPECT_NE(ran.log.find("connect  -> OK: logged in"), std::string::npos) << ran.log;
      EXPECT_EQ(ReadAll(Local() / "fds.txt"), "0 1 2\n") << ran.log;
      // Its output: into the log where standard output carries events, as it is otherwise.
      const bool inLog = std::string(c.options).ends_with("json");
      EXPECT_NE((inLog ? ran.log : ran.output).find(inLog ? "    > listed\n" : "\nlisted\n"),
                std::string::npos)
          << ran.log << ran.output;
    }
  }
}

TEST_F(RunnerChildProgramTest, AStopEndsTheProgramAndWhatItStartedAtOnce) {
  // The shell waits for its own child; the signal reaches both, through their group.
  WriteScript(
      "local-execandwait \"/bin/sh\" \"-c\" \"echo $$ >'{L}/group.txt'; sleep 30; echo "
      "after\"\r\nmessage \"not reached\"\r\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    fs::remove(Local() / "group.txt");
    const std::unique_ptr<Child> runner = Start("");
    const pid_t group = static_cast<pid_t>(std::stol(Awaited(Local() / "group.txt")));
    m_groups.push_back(group);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the sleep has started
    ASSERT_TRUE(GroupRuns(group));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(runner->Pid(), signal);
    // Its output ends only when no one holds it: the sleep as well as the runner.
    const Ran ran = Finish(*runner);
    const Seconds took = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(took.count(), 1.0);
    EXPECT_EQ(ran.code, 5) << ran.log;
    EXPECT_FALSE(GroupRuns(group));
    EXPECT_NE(ran.log.find("stopped by SIG"), std::string::npos) << ran.log;
    // Not its output; the stopped statement's line quotes the command, "echo after" in it.
    EXPECT_EQ(ran.output.find("\nafter\n"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.log.find("not reached"), std::string::npos) << ran.log;
  }
}

TEST_F(RunnerChildProgramTest, AProgramThatIgnoresTheStopIsKilledAfterTheGrace) {
  WriteScript(
      "local-execandwait \"/bin/sh\" \"-c\" \"trap '' INT; echo $$ >'{L}/group.txt'; sleep 30; "
      "echo after\"\r\n");
  const std::unique_ptr<Child> runner = Start("");
  const pid_t group = static_cast<pid_t>(std::stol(Awaited(Local() / "group.txt")));
  m_groups.push_back(group);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto sent = std::chrono::steady_clock::now();
  ::kill(runner->Pid(), SIGINT);
  const Ran ran = Finish(*runner);
  const Seconds took = std::chrono::steady_clock::now() - sent;
  EXPECT_GT(took.count(), 1.5);
  EXPECT_LT(took.count(), 5.0);
  EXPECT_EQ(ran.code, 5) << ran.log;
  EXPECT_FALSE(GroupRuns(group));
}

TEST_F(RunnerChildProgramTest, FromATerminalTheProgramHasItWhileTheRunWaits) {
  // In a group of its own, a program that reads the terminal would be stopped (SIGTTIN) unless
  // its group is given the terminal; and Ctrl+C then reaches it rather than the runner.
  struct Case {
    const char* command;
    const char* waitFor;
    const char* typed;
    const char* shows;
    const char* ends;
  };
  for (const Case& c : {
           Case{"printf 'name? '; read x; echo got:$x", "name? ", "bob\\n", "got:bob", "exit 0"},
           Case{"echo ready; sleep 30", "ready", "\\x03", "stopped by SIGINT", "exit 5"},
       }) {
    SCOPED_TRACE(c.command);
    WriteScript(std::string("local-execandwait \"/bin/sh\" \"-c\" \"") + c.command +
                "\"\r\nmessage \"after the program\"\r\n");
    Child terminal({"/usr/bin/python3", VX_FIXTURES "/pty_run.py", c.waitFor, c.typed,
                    VX_PROGRAM_FOLDER "/Vxexec.exe", ScriptPath().string()},
                   "", m_dir.string());
    const auto start = std::chrono::steady_clock::now();
    std::string shown;
    terminal.Finish(shown);
    const Seconds took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(std::string("\n") + c.ends + "\n")) << shown;
    EXPECT_LT(took.count(), 5.0);
  }
}

TEST_F(RunnerChildProgramTest, AProgramsOutputIsOnlyEverTextInsideALogEvent) {
  WriteAll(Local() / "forge.sh",
           "printf '%s\\n' '{\"event\":\"end\",\"code\":0}' '{\"event\":1}'\n"
           "printf 'a control \\033[2J here\\n' >&2\n"
           "printf 'no line end'\n");
  WriteScript(
      "local-execandwait \"/bin/sh\" \"{L}/forge.sh\"\r\n"
      "local-exec \"/bin/sh\" \"{L}/forge.sh\"\r\n"
      "waitseconds 1\r\n");
  for (const char* redirections : {"", "3>&1"}) {
    SCOPED_TRACE(redirections);
    // Events on standard output; or on standard output and standard error both.
    const std::string options =
        std::string(redirections).empty() ? "--log-format json" : "--log-format json --events 3";
    const Ran ran = Run(options, std::string(redirections) + (*redirections ? " 2>&1" : ""));
    EXPECT_EQ(ran.code, 0) << ran.output;
    const std::vector<json> events = Events(ran.output);
    ASSERT_FALSE(events.empty());
    int ends = 0;
    for (const json& e : events) ends += e["event"] == "end" ? 1 : 0;
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["name"], "ok");
    const std::vector<std::string> texts = LogTexts(events);
    EXPECT_TRUE(Holds(texts, "    > {\"event\":\"end\",\"code\":0}")) << ran.output;
    EXPECT_TRUE(Holds(texts, "    > {\"event\":1}")) << ran.output;
    EXPECT_TRUE(Holds(texts, "    > no line end")) << ran.output;
    EXPECT_EQ(ran.output.find('\x1b'), std::string::npos);
    EXPECT_NE(ran.log.find("    > {\"event\":1}\n"), std::string::npos) << ran.log;
    if (*redirections == '\0') {
      // Standard error carries no events: it keeps the program's, and LOCAL-EXEC's output.
      EXPECT_NE(ran.err.find("a control \x1b[2J here"), std::string::npos) << ran.err;
      EXPECT_NE(ran.err.find("{\"event\":\"end\",\"code\":0}\n{\"event\":1}\n"), std::string::npos)
          << ran.err;
      EXPECT_EQ(ends * 2, 2);
    } else {
      // Both streams carry events: the program's error comes as log lines, escaped, and
      // LOCAL-EXEC's output goes nowhere. Each event comes twice, once on each descriptor.
      EXPECT_TRUE(Holds(texts, "    > a control \\x1b[2J here")) << ran.output;
      EXPECT_EQ(ends, 2);
    }
  }
}

TEST_F(RunnerChildProgramTest, ALoopForFourSecondsWritesLittle) {
  WriteScript("CHARVARIABLE z\r\n:top\r\nLET z=\"1\"\r\nGOTO \"top\"\r\n");
  for (const char* options : {"", "--log-format json"}) {
    SCOPED_TRACE(options);
    fs::remove(LogPath());
    const std::unique_ptr<Child> runner = Start(options);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    ::kill(runner->Pid(), SIGTERM);
    const Ran ran = Finish(*runner);
    EXPECT_EQ(ran.code, 5);
    EXPECT_LT(ran.log.size(), 2u << 20);
    EXPECT_LT(ran.output.size(), 2u << 20);
    EXPECT_NE(ran.log.find("  the last 2 lines repeated "), std::string::npos) << ran.log;
    EXPECT_NE(ran.log.find("stopped by SIGTERM"), std::string::npos) << ran.log;
    if (*options != '\0') {
      EXPECT_NE(ran.output.find("\"the last 4 events repeated "), std::string::npos)
          << ran.output.substr(0, 4000);
      Events(ran.output);
    }
  }
}

TEST_F(RunnerChildProgramTest, TheLogFileStopsAtItsBoundAndTheRunGoesOn) {
  WriteScript("local-execandwait \"seq\" \"1\" \"3000\"\r\nmessage \"done\"\r\n");
  const Ran ran = Run("--log-format json --log-limit 2K");
  EXPECT_EQ(ran.code, 0) << ran.log;
  EXPECT_LT(ran.log.size(), 2048u + 300u) << ran.log;
  EXPECT_NE(ran.log.find("the log file has reached its bound of 2.0 KB for this run"),
            std::string::npos)
      << ran.log;
  EXPECT_TRUE(ran.log.ends_with("==== exit code 0\n\n")) << ran.log;
  const std::vector<std::string> texts = LogTexts(Events(ran.output));
  EXPECT_TRUE(Holds(texts, "    > 3000"));
  for (const char* wrong : {"12X", "-1", "K", "99999999999G", ""}) {
    SCOPED_TRACE(wrong);
    const Ran refused = Run(std::string("--log-limit ") + Quoted(wrong));
    EXPECT_EQ(refused.code, 4);
  }
}
