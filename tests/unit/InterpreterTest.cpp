// The interpreter against a server in memory: dry runs, trees and links, hostile names, the
// complete-transfer check, retries with REST, parallel order, secrets and failed local writes.
// The runner's command line (file arguments) is tested at the end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "runner/RunEvents.h"
#include "runner/RunLog.h"
#include "runner/RunnerMain.h"
#include "runner/StopSignal.h"
#include "script/ExitCodes.h"
#include "script/StatementTable.h"
#include "tests/support/FakeSession.h"
#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::vector<std::string> parameters = {};
  int retries = 0;
  int parallel = 1;
  bool rehearsal = false;
};

struct Ran {
  int code = -1;
  std::string log;
};

// Every file below `dir` with its bytes, links as "-> target".
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), dir);
    if (it->is_symlink()) {
      out[rel.string()] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[rel.string()] = ReadAll(it->path());
    } else {
      out[rel.string()] = "<dir>";
    }
  }
  return out;
}

bool HasPartials(const fs::path& dir) {
  for (const auto& [name, bytes] : Snapshot(dir)) {
    if (name.find(".vxpart-") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-interp-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Local());
    m_before = fs::current_path();
    fs::current_path(Local());
  }
  void TearDown() override {
    fs::current_path(m_before);
    fs::remove_all(m_dir);
  }

  fs::path Local() const { return m_dir / "local"; }

  // Runs the lines after a login to the fake server.
  Ran Run(const std::string& body, const Options& options = {}) {
    return RunLines("HOST=\"fake\"\nUSER=\"tester\"\nCONNECT\n" + body, options);
  }
  Ran RunLines(const std::string& text, const Options& options = {}) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    const Program program = CompileLines(lines, (m_dir / "job.ftp").string());
    const fs::path logPath = m_dir / "job.History.Txt";
    fs::remove(logPath);
    Ran ran;
    {
      RunLog log(logPath.string(), nullptr);
      std::FILE* input = std::tmpfile();
      Interpreter interpreter(program, options.parameters, log, input, FakeSessions(m_server));
      interpreter.SetRetries(options.retries);
      interpreter.SetParallel(options.parallel);
      interpreter.SetRehearsal(options.rehearsal);
      ran.code = interpreter.Run();
      std::fclose(input);
    }
    ran.log = ReadAll(logPath);
    return ran;
  }

  fs::path m_dir;
  fs::path m_before;
  FakeServer m_server;
};

TEST_F(InterpreterTest, ARehearsalOfAnyStatementChangesNothingAndDoesNotWait) {
  m_server.AddFile("/a.txt", "remote bytes");
  m_server.AddFolder("/d");
  WriteAll(Local() / "a.txt", "local bytes");
  fs::create_directories(Local() / "d");
  const auto localBefore = Snapshot(Local());
  const auto serverBefore = m_server.nodes.size();
  int rehearsed = 0;
  for (const Statement& row : Statements()) {
    if (HandlerOf(row.id) == nullptr || row.keyword.back() == '=')
      continue;  // settings change the run only
    for (const char* args :
         {"\"a.txt\" \"b.txt\"", "\"1\" \"1\"", "\"/usr/bin/touch\" \"made\"", "\"d\" \"e\"", ""}) {
      const std::string keyword(row.keyword);
      const std::string line = keyword + (keyword.back() == ' ' ? "" : " ") + args;
      const auto start = std::chrono::steady_clock::now();
      Ran ran;
      try {
        ran = Run(line, {.rehearsal = true});
      } catch (const ScriptError&) {
        continue;  // a line the pre-run check refuses never runs
      }
      const auto took = std::chrono::steady_clock::now() - start;
      ++rehearsed;
      EXPECT_LT(took, std::chrono::milliseconds(700)) << line << " waited\n" << ran.log;
      EXPECT_EQ(Snapshot(Local()), localBefore) << line << " changed this machine\n" << ran.log;
      EXPECT_TRUE(m_server.changes.empty())
          << line << " changed the server: " << m_server.changes.front();
      EXPECT_EQ(m_server.nodes.size(), serverBefore) << line;
      m_server.changes.clear();
      const bool enoughArguments =
          row.missing.empty() ||
          ran.log.find("FAILED: " + std::string(row.missing)) == ran.log.npos;
      if (!row.rehearsal.empty() && enoughArguments) {
        EXPECT_NE(ran.log.find("OK: would " + std::string(row.rehearsal)), std::string::npos)
            << line << "\n"
            << ran.log;
      }
    }
  }
  EXPECT_GT(rehearsed, 150);
  // A rehearsal still connects and lists, and shows the size of what would move.
  const Ran get = Run("GET \"a.txt\" \"x.txt\"", {.rehearsal = true});
  EXPECT_NE(get.log.find("would get a.txt (12 bytes) to x.txt"), std::string::npos) << get.log;
}

TEST_F(InterpreterTest, AStatementThatNeedsTheServerFailsBeforeConnecting) {
  const Ran ran = RunLines("GET \"a.txt\"\nREMOTE-RENAME \"a\"\nLOCAL-COPY \"only-one\"");
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.log.find("GET \"a.txt\"  -> FAILED: not connected (CONNECT first)"),
            std::string::npos)
      << ran.log;
  EXPECT_NE(ran.log.find("-> FAILED: the old and the new name are needed"), std::string::npos);
  EXPECT_NE(ran.log.find("-> FAILED: the source and the target are needed"), std::string::npos);
}

TEST_F(InterpreterTest, TreesTakeLinksAsWhatTheyPointToAndStayWithinTheTree) {
  m_server.AddFolder("/tree");
  m_server.AddFile("/tree/a.txt", "aaaa");
  m_server.AddFolder("/tree/sub");
  m_server.AddFile("/tree/sub/b.txt", "bb");
  m_server.AddLink("/tree/alias.txt", "a.txt");  // listed with the link's own size, 5
  m_server.AddLink("/tree/inside", "sub");
  m_server.AddLink("/tree/outside", "/etc");
  m_server.AddFolder("/etc");
  m_server.AddFile("/etc/shadow", "secret");
  m_server.AddLink("/tree/broken", "nothing");
  const Ran ran =
      Run("GETTREE \"/tree\" \"got\"\nGET \"/tree/alias.txt\" \"one.txt\"\n"
          "GET \"/tree/al*.txt\" \"wild\"");
  EXPECT_EQ(ran.code, 0) << ran.log;
  const std::map<std::string, std::string> expected = {
      {"got", "<dir>"},           {"got/a.txt", "aaaa"},   {"got/alias.txt", "aaaa"},
      {"got/sub", "<dir>"},       {"got/sub/b.txt", "bb"}, {"got/inside", "<dir>"},
      {"got/inside/b.txt", "bb"}, {"one.txt", "aaaa"},     {"wild", "<dir>"},
      {"wild/alias.txt", "aaaa"}};
  EXPECT_EQ(Snapshot(Local()), expected) << ran.log;
  EXPECT_NE(ran.log.find("/tree/outside  -> skipped: a link to a folder outside the tree (/etc)"),
            std::string::npos)
      << ran.log;
  EXPECT_NE(ran.log.find("/tree/broken  -> skipped: a link that leads nowhere"), std::string::npos);
}

TEST_F(InterpreterTest, SendTreeNeverFollowsALocalFolderLinkOutOfTheTree) {
  WriteAll(Local() / "up/f.txt", "f");
  WriteAll(Local() / "up/deep/g.txt", "g");
  WriteAll(m_dir / "private/shadow", "secret");
  fs::create_directory_symlink(Local() / "up/deep", Local() / "up/in");
  fs::create_directory_symlink(m_dir / "private", Local() / "up/out");
  fs::create_symlink(Local() / "gone", Local() / "up/dangling");
  m_server.AddFolder("/dst");
  const Ran ran = Run("SENDTREE \"up\" \"/dst\"");
  EXPECT_EQ(ran.code, 0) << ran.log;
  EXPECT_EQ(m_server.Bytes("/dst/f.txt"), "f");
  EXPECT_EQ(m_server.Bytes("/dst/in/g.txt"), "g");
  EXPECT_EQ(m_server.Bytes("/dst/deep/g.txt"), "g");
  EXPECT_FALSE(m_server.nodes.contains("/dst/out/shadow")) << ran.log;
  EXPECT_FALSE(m_server.nodes.contains("/dst/out"));
  EXPECT_NE(ran.log.find("up/out  -> skipped: a link to a folder outside the tree"),
            std::string::npos)
      << ran.log;
  EXPECT_NE(ran.log.find("up/dangling  -> skipped: a link that leads nowhere"), std::string::npos);
}

TEST_F(InterpreterTest, NamesFromTheServerThatAreNoFileNamesAreRefused) {
  m_server.AddFolder("/h");
  m_server.AddFile("/h/ok.txt", "ok");
  for (const char* name : {"../evil", "a/b", "", "x\x1b[2J", ".."}) {
    m_server.extraEntries["/h"].push_back(RemoteEntry{name, false, 3, -1});
  }
  m_server.extraEntries["/h"].push_back(
      RemoteEntry{"trap", false, 4, -1, true, "x\ny"});  // a link whose target breaks a line
  for (const char* statement : {"GETTREE \"/h\" \"t\"", "GET \"/h/*\" \"w\""}) {
    const Ran ran = Run(statement);
    EXPECT_EQ(ran.code, 1) << ran.log;
    EXPECT_NE(ran.log.find("not taken from the listing of /h: "), std::string::npos) << ran.log;
  }
  const auto local = Snapshot(Local());
  EXPECT_EQ(local.at("t/ok.txt"), "ok");
  EXPECT_EQ(local.at("w/ok.txt"), "ok");
  EXPECT_EQ(local.size(), 4u) << "only the safe name became a file";
  EXPECT_FALSE(fs::exists(m_dir / "evil"));
}

TEST_F(InterpreterTest, ADownloadCountsOnlyWhenItHasTheAnnouncedSize) {
  struct Case {
    std::int64_t announced;
    const char* reason;
  };
  for (const Case& c : {Case{6000, "the transfer ended early: 5000 of 6000 bytes arrived"},
                        Case{18, "5000 bytes arrived where the server announced 18"}}) {
    m_server.AddFile("/big.bin", std::string(5000, 'x'));
    m_server.nodes["/big.bin"].announced = c.announced;
    WriteAll(Local() / "big.bin", "old");
    const Ran ran = Run("GET \"/big.bin\" \"big.bin\"");
    EXPECT_EQ(ran.code, 1);
    EXPECT_NE(ran.log.find(c.reason), std::string::npos) << ran.log;
    EXPECT_EQ(ReadAll(Local() / "big.bin"), "old");
    EXPECT_FALSE(HasPartials(Local()));
  }
}

TEST_F(InterpreterTest, ARetriedDownloadGoesOnWhereTheDroppedOneEnded) {
  const std::string bytes(5000, 'r');
  struct Case {
    bool resumes;
    int retries;
    int code;
    const char* note;
  };
  for (const Case& c : {Case{true, 1, 0, "continued at byte 3000"}, Case{false, 1, 0, "received "},
                        Case{true, 0, 1, "426 dropped"}}) {
    SCOPED_TRACE(c.note);
    m_server.AddFile("/r.bin", bytes);
    m_server.drops["/r.bin"] = {3000};
    m_server.resumes = c.resumes;
    fs::remove(Local() / "r.bin");
    const Ran ran = Run("GET \"/r.bin\" \"r.bin\"", {.retries = c.retries});
    EXPECT_EQ(ran.code, c.code) << ran.log;
    EXPECT_NE(ran.log.find(c.note), std::string::npos) << ran.log;
    EXPECT_EQ(fs::exists(Local() / "r.bin"), c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(ReadAll(Local() / "r.bin"), bytes);
    }
    EXPECT_FALSE(HasPartials(Local()));
  }
}

TEST_F(InterpreterTest, ParallelConnectionsLogTheFilesInTheWalksOrder) {
  m_server.AddFolder("/p");
  for (int i = 0; i < 12; ++i) {
    const std::string name = "/p/f" + std::to_string(10 + i) + ".bin";
    m_server.AddFile(name, std::string(100 + i, 'p'));
    if (i % 3 == 0) m_server.nodes[name].announced = 1;  // each of these fails
  }
  auto failures = [](const std::string& log) {
    std::string out;
    for (std::size_t at = log.find("\n    "); at != std::string::npos;
         at = log.find("\n    ", at + 1)) {
      out += log.substr(at, log.find('\n', at + 1) - at);
    }
    return out;
  };
  const Ran one = Run("GETTREE \"/p\" \"one\"");
  EXPECT_EQ(m_server.sessionsOpened, 1);
  const Ran four = Run("GETTREE \"/p\" \"four\"", {.parallel = 4});
  EXPECT_EQ(m_server.sessionsOpened, 1 + 4);
  EXPECT_EQ(one.code, 1);
  EXPECT_EQ(four.code, 1);
  EXPECT_FALSE(failures(one.log).empty());
  EXPECT_EQ(failures(one.log), failures(four.log)) << four.log;
  const auto local = Snapshot(Local());
  EXPECT_EQ(local.at("four/f11.bin"), std::string(101, 'p'));
  EXPECT_FALSE(local.contains("four/f10.bin"));
}

TEST_F(InterpreterTest, APasswordIsMaskedHoweverItReachesTheLogin) {
  const std::vector<std::string> secrets = {"pw-SECRET-1", "pw-SECRET-2"};
  const Ran ran = RunLines(
      "CHARVARIABLE PW\nLET PW=\"pw-SECRET-2\"\n"
      "HOST=\"ftp://u:%%Param1%%@fake\"\nCONNECT\nHOST=\"ftp://u:%%PW%%@fake\"\n"
      "MESSAGE \"%%Param1%% and %%PW%%\"\nGET \"ftp://u:%%PW%%@x/y\"",
      {.parameters = {secrets[0]}});
  for (const std::string& secret : secrets) {
    EXPECT_EQ(ran.log.find(secret), std::string::npos) << ran.log;
  }
  EXPECT_NE(ran.log.find("MESSAGE \"%%Param1%% and %%PW%%\"  -> OK: ******** and ********"),
            std::string::npos)
      << ran.log;
  // The header's list of parameters masks those that reach a URL's password.
  const Program program = CompileLines({"HOST=\"sftp://me:%%Param2%%@h\""}, "/tmp/x.ftp");
  EXPECT_TRUE(program.secretNames.contains("PARAM2"));
  EXPECT_FALSE(program.secretNames.contains("PARAM1"));
  // A mistyped password setting is refused without its value.
  for (const char* line : {"PASSWORD =\"hunter22\"", "proxypassword = hunter22"}) {
    try {
      CompileLines({line}, "/tmp/x.ftp");
      ADD_FAILURE() << line << " was taken";
    } catch (const ScriptError& e) {
      EXPECT_EQ(std::string(e.what()).find("hunter22"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("PASSWORD=\"...\" without blanks"), std::string::npos)
          << e.what();
    }
  }
}

TEST_F(InterpreterTest, AFailedLocalWriteNamesTheFileAndTheReason) {
  m_server.AddFile("/big.bin", std::string(200'000, 'b'));
  WriteAll(Local() / "big.bin", "old");
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;  // room for the log, not for the file
  setrlimit(RLIMIT_FSIZE, &small);
  const Ran ran = Run("GET \"/big.bin\" \"big.bin\"");
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.log.find("cannot write " + (Local() / "big.bin").string() + ": File too large"),
            std::string::npos)
      << ran.log;
  EXPECT_EQ(ReadAll(Local() / "big.bin"), "old");
  EXPECT_FALSE(HasPartials(Local()));
}

TEST_F(InterpreterTest, AStopEndsTheRunCleanlyWhereverItComes) {
  m_server.AddFile("/big.bin", std::string(50'000, 'b'));
  m_server.AddFolder("/t");
  for (int i = 0; i < 6; ++i) m_server.AddFile("/t/f" + std::to_string(i), std::string(5000, 't'));
  struct Case {
    const char* statement;
    int parallel;
    bool duringTransfer;
  };
  for (const Case& c :
       {Case{"GET \"/big.bin\" \"big.bin\"", 1, true}, Case{"GETTREE \"/t\" \"t\"", 1, true},
        Case{"GETTREE \"/t\" \"t\"", 3, true}, Case{"WAITSECONDS \"30\"", 1, false}}) {
    SCOPED_TRACE(c.statement);
    WriteAll(Local() / "big.bin", "old");
    WriteAll(Local() / "t/f0", "old f0");
    int blocks = 0;
    m_server.beforeBlock = [&blocks](int) {
      if (++blocks == 3) RequestStop(SIGTERM);
    };
    std::jthread stopper;
    if (!c.duringTransfer) {
      stopper = std::jthread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RequestStop(SIGHUP);
      });
    }
    const auto start = std::chrono::steady_clock::now();
    const Ran ran = Run(std::string(c.statement) + "\nMESSAGE \"after\"", {.parallel = c.parallel});
    stopper = {};
    RequestStop(0);
    m_server.beforeBlock = nullptr;
    EXPECT_EQ(ran.code, kExitStopped) << ran.log;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(ran.log.find(c.duringTransfer ? "stopped by SIGTERM" : "stopped by SIGHUP"),
              std::string::npos)
        << ran.log;
    EXPECT_EQ(ran.log.find("after"), std::string::npos) << "the run went on";
    EXPECT_EQ(ReadAll(Local() / "big.bin"), "old");
    EXPECT_EQ(ReadAll(Local() / "t/f0"), "old f0");
    EXPECT_FALSE(HasPartials(Local())) << ran.log;
  }
}

TEST_F(InterpreterTest, AServerThatDiesEndsTheTreeAtOnce) {
  m_server.AddFolder("/t");
  m_server.AddFolder("/t/sub");
  for (int i = 0; i < 20; ++i) {
    m_server.AddFile("/t/f" + std::to_string(10 + i), std::string(5000, 'd'));
    m_server.AddFile("/t/sub/g" + std::to_string(10 + i), std::string(5000, 'd'));
  }
  for (const int parallel : {1, 4}) {
    SCOPED_TRACE(parallel);
    m_server.down = false;
    int blocks = 0;
    m_server.beforeBlock = [this, &blocks](int) {
      if (++blocks == 12) m_server.down = true;  // in the middle of the third file
    };
    m_server.operations = 0;
    const Ran ran =
        Run("GETTREE \"/t\" \"got" + std::to_string(parallel) + "\"", {.parallel = parallel});
    m_server.beforeBlock = nullptr;
    EXPECT_EQ(ran.code, 1) << ran.log;
    // Every file after the lost one is named at once, without a try of its own.
    std::size_t notTried = 0;
    for (std::size_t at = ran.log.find("not tried: the server cannot be reached");
         at != std::string::npos; at = ran.log.find("not tried", at + 1)) {
      ++notTried;
    }
    EXPECT_GE(notTried, 10u) << ran.log;
    EXPECT_LT(m_server.operations, 12 + 2 * parallel) << ran.log;
    EXPECT_FALSE(HasPartials(Local()));
  }
  m_server.down = false;
}

TEST_F(InterpreterTest, ADownloadRemovesTheTemporaryFilesThatNoRunHolds) {
  m_server.AddFile("/x.bin", "new");
  const fs::path stale = Local() / ".x.bin.vxpart-Stale1";
  const fs::path held = Local() / ".x.bin.vxpart-Held01";
  const fs::path fresh = Local() / ".x.bin.vxpart-Fresh1";
  for (const fs::path& p : {stale, held, fresh}) WriteAll(p, "partial");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(stale, old);
  fs::last_write_time(held, old);
  const int holder = open(held.c_str(), O_RDONLY);  // another run, still writing it
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const Ran ran = Run("GET \"/x.bin\" \"x.bin\"");
  close(holder);
  EXPECT_EQ(ran.code, 0) << ran.log;
  EXPECT_EQ(ReadAll(Local() / "x.bin"), "new");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(fs::exists(fresh));  // too new to tell from one being made
}

namespace {

// The objects of an event stream, each checked against the documented fields.
std::vector<nlohmann::json> Events(const std::string& text) {
  using nlohmann::json;
  const std::map<std::string, std::vector<std::pair<std::string, json::value_t>>> kFields = {
      {"start",
       {{"version", json::value_t::number_unsigned},
        {"script", json::value_t::string},
        {"parameters", json::value_t::array},
        {"options", json::value_t::object}}},
      {"statement-start",
       {{"file", json::value_t::string},
        {"line", json::value_t::number_unsigned},
        {"statement", json::value_t::string}}},
      {"statement-end",
       {{"file", json::value_t::string},
        {"line", json::value_t::number_unsigned},
        {"statement", json::value_t::string},
        {"outcome", json::value_t::string},
        {"message", json::value_t::string},
        {"durationMs", json::value_t::number_unsigned}}},
      {"progress",
       {{"local", json::value_t::string},
        {"remote", json::value_t::string},
        {"bytes", json::value_t::number_unsigned},
        {"rate", json::value_t::number_unsigned}}},
      {"prompt", {{"variable", json::value_t::string}, {"question", json::value_t::string}}},
      {"log", {{"text", json::value_t::string}}},
      {"end", {{"code", json::value_t::number_unsigned}, {"name", json::value_t::string}}}};
  std::vector<json> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const json object = json::parse(text.substr(at, end - at));  // throws on a bad line
    at = end + 1;
    EXPECT_TRUE(object.contains("time")) << object;
    const auto fields = kFields.find(object.value("event", ""));
    if (fields == kFields.end()) {
      ADD_FAILURE() << "an event of no documented kind: " << object;
      continue;
    }
    for (const auto& [name, type] : fields->second) {
      EXPECT_TRUE(object.contains(name) && object[name].type() == type) << name << " in " << object;
    }
    out.push_back(object);
  }
  return out;
}

}  // namespace

TEST_F(InterpreterTest, TheEventStreamTellsEveryStatementTransferAndPrompt) {
  m_server.AddFile("/big.bin", std::string(300'000, 'e'));
  m_server.beforeBlock = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(2500)); };
  const std::string body =
      "MESSAGE \"caf\xE9 \x80\"\nLOCAL-COPY \"none\" \"x\"\nCHARVARIABLE A\n"
      "INPUT A \"Name?\"\nGET \"/big.bin\" \"big.bin\"\nPASSWORD=\"hunter22\"";
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out = {"HOST=\"fake\"", "CONNECT"};
    for (std::size_t at = 0; at <= body.size();) {
      const std::size_t end = std::min(body.find('\n', at), body.size());
      out.push_back(body.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }();
  const Program program = CompileLines(lines, (m_dir / "job.ftp").string());
  std::FILE* stream = std::tmpfile();
  std::FILE* input = std::tmpfile();
  std::fputs("joe\n", input);
  std::rewind(input);
  {
    RunLog log((m_dir / "job.History.Txt").string(), nullptr);
    RunEvents events(log);
    events.AddOutput(stream);
    log.SetEvents(&events);
    Interpreter interpreter(program, {}, log, input, FakeSessions(m_server), &events);
    EXPECT_EQ(interpreter.Run(), 1);
  }
  m_server.beforeBlock = nullptr;
  std::fclose(input);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(stream);
  const std::vector<nlohmann::json> events = Events(text);
  std::map<std::string, std::vector<nlohmann::json>> byKind;
  for (const auto& e : events) byKind[e["event"]].push_back(e);
  ASSERT_EQ(byKind["statement-start"].size(), lines.size()) << text;
  ASSERT_EQ(byKind["statement-end"].size(), lines.size());
  const auto& ends = byKind["statement-end"];
  EXPECT_EQ(ends[2]["message"], "caf\u00e9 \u20ac");  // UTF-8 from the script's code page
  EXPECT_EQ(ends[2]["outcome"], "ok");
  EXPECT_EQ(ends[3]["outcome"], "failed");
  EXPECT_EQ(ends[3]["line"], 4);
  ASSERT_EQ(byKind["prompt"].size(), 1u);
  EXPECT_EQ(byKind["prompt"][0]["question"], "Name?");
  EXPECT_EQ(byKind["prompt"][0]["variable"], "A");
  ASSERT_FALSE(byKind["progress"].empty()) << text;
  const auto& last = byKind["progress"].back();
  EXPECT_EQ(last["bytes"], 300'000);
  EXPECT_EQ(last["total"], 300'000);
  EXPECT_EQ(last["remote"], "/big.bin");
  EXPECT_EQ(text.find("hunter22"), std::string::npos) << "a password reached the stream";
  EXPECT_EQ(ends.back()["statement"], "PASSWORD=********");
}

TEST_F(InterpreterTest, WhatOnlyLooksLikeALeftoverTemporaryFileStays) {
  m_server.AddFile("/x.bin", "new");
  WriteAll(m_dir / "precious", "keep me");
  const fs::path link = Local() / ".x.bin.vxpart-Link01";  // a link planted under such a name
  const fs::path folder = Local() / ".x.bin.vxpart-Dir001";
  fs::create_symlink(m_dir / "precious", link);
  fs::create_directories(folder / "inside");
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  fs::last_write_time(m_dir / "precious", old);
  fs::last_write_time(folder, old);
  const Ran ran = Run("GET \"/x.bin\" \"x.bin\"");
  EXPECT_EQ(ran.code, 0) << ran.log;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(m_dir / "precious"), "keep me");
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST(RunnerMainTest, AStoppedRunEndsItsStreamWithTheStopAndItsCode) {
  const fs::path dir = fs::temp_directory_path() / ("vx-stream-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteAll(dir / "job.ftp", "WAITSECONDS \"20\"\r\nMESSAGE \"after\"\r\n");
  const fs::path before = fs::current_path();  // the run moves to the script's folder
  std::FILE* stream = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::jthread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RequestStop(SIGINT);
  });
  const int code = RunnerMain({"--events", std::to_string(fileno(stream)), "--log-format", "json",
                               (dir / "job.ftp").string()},
                              stdin, out, stderr);
  stopper.join();
  RequestStop(0);
  fs::current_path(before);
  EXPECT_EQ(code, kExitStopped);
  for (std::FILE* f : {stream, out}) {
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(f);
    const std::vector<nlohmann::json> events = Events(text);
    ASSERT_GE(events.size(), 4u) << text;
    EXPECT_EQ(events.front()["event"], "start");
    EXPECT_EQ(events.back()["event"], "end");
    EXPECT_EQ(events.back()["code"], kExitStopped);
    EXPECT_EQ(events.back()["name"], "stopped");
    EXPECT_NE(text.find("stopped by SIGINT"), std::string::npos) << text;
    EXPECT_EQ(text.find("after"), std::string::npos);
  }
  // The log file keeps its text lines.
  EXPECT_NE(ReadAll(dir / "job.History.Txt").find("==== exit code 5"), std::string::npos);
  fs::remove_all(dir);
}

TEST(RunnerMainTest, RelativeFileArgumentsMeanTheCallersFolder) {
  const fs::path dir = fs::temp_directory_path() / ("vx-args-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteAll(dir / "caller/report.csv", "r");
  fs::create_directories(dir / "caller/sub");
  WriteAll(dir / "scripts/job.ftp",
           "MESSAGE \"%%Param1%%|%%Param2%%|%%Param3%%|%%Param4%%\"\r\nLOCAL-LIST \".\"\r\n");
  const fs::path before = fs::current_path();
  fs::current_path(dir / "caller");
  std::FILE* out = std::tmpfile();
  const int code =
      RunnerMain({(dir / "scripts/job.ftp").string(), "report.csv", "sub", "nothere.csv", "-x"},
                 stdin, out, stderr);
  fs::current_path(before);
  std::fclose(out);
  const std::string log = ReadAll(dir / "scripts/job.History.Txt");
  EXPECT_EQ(code, 0) << log;
  const std::string caller = (dir / "caller").string();
  EXPECT_NE(log.find("OK: " + caller + "/report.csv|" + caller + "/sub|nothere.csv|-x"),
            std::string::npos)
      << log;
  // Relative paths in the script still mean the script's folder.
  EXPECT_NE(log.find("job.ftp"), std::string::npos);
  EXPECT_NE(log.find("entries in " + (dir / "scripts").string()), std::string::npos) << log;
  fs::remove_all(dir);
}

// A script handed over through a descriptor, as a standalone program does: the run goes by the
// name it is given, works in the folder it is given and takes the includes from there.
TEST(RunnerMainTest, AScriptFromADescriptorGoesByItsGivenNameAndFolder) {
  const fs::path dir = fs::temp_directory_path() / ("vx-as-" + std::to_string(getpid()));
  fs::remove_all(dir);
  WriteAll(dir / "scripts/part.inc", "MESSAGE \"from the include\"\r\n");
  const int fd = ::memfd_create("script", 0);
  ASSERT_GE(fd, 0);
  const std::string text = "#INCLUDE part.inc\r\nLOCAL-LIST \".\"\r\n";
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  const fs::path before = fs::current_path();
  std::FILE* out = std::tmpfile();
  const std::string program = (dir / "bin/nightly.exe").string();
  const int code = RunnerMain({"--log", (dir / "run.log").string(), "--as", program, "--folder",
                               (dir / "scripts").string(), "/proc/self/fd/" + std::to_string(fd)},
                              stdin, out, stderr);
  fs::current_path(before);
  std::fclose(out);
  ::close(fd);
  const std::string log = ReadAll(dir / "run.log");
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(log.find("run of " + program + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("/proc/self"), std::string::npos) << log;
  EXPECT_NE(log.find("OK: from the include"), std::string::npos) << log;
  EXPECT_NE(log.find("entries in " + (dir / "scripts").string()), std::string::npos) << log;

  // A folder that is none is refused before anything runs.
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(RunnerMain({"--folder", (dir / "none").string(), (dir / "scripts/part.inc").string()},
                       stdin, stdout, err),
            4);
  std::fclose(err);
  fs::remove_all(dir);
}
