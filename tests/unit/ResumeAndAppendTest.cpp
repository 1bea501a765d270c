// Appends and resumes against a server in memory whose transfers drop part way: every retry goes
// on from what the target really holds, and no byte is written twice; the lock of a local file
// within one run.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "runner/RunEvents.h"
#include "runner/RunLog.h"
#include "runner/TargetLock.h"
#include "tests/support/FakeSession.h"
#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

std::string Pattern(std::size_t size, char seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i * 7 % 251);
  return out;
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

}  // namespace

class ResumeAndAppendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-resume-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Local());
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path Local() const { return m_dir / "local"; }

  // Runs the lines after a login to the fake server; the log, and the event stream in `events`.
  int Run(const std::string& body, int retries, std::string& log, std::string* events = nullptr) {
    std::vector<std::string> lines = {"HOST=\"fake\"", "BINARY", "CONNECT"};
    for (std::size_t at = 0; at <= body.size();) {
      const std::size_t end = std::min(body.find('\n', at), body.size());
      lines.push_back(body.substr(at, end - at));
      at = end + 1;
    }
    const Program program = CompileLines(lines, (m_dir / "job.ftp").string());
    const fs::path logPath = m_dir / "job.History.Txt";
    fs::remove(logPath);
    std::FILE* stream = std::tmpfile();
    int code = -1;
    {
      RunLog runLog(logPath.string(), nullptr);
      RunEvents runEvents(runLog);
      runEvents.AddOutput(stream);
      std::FILE* input = std::tmpfile();
      Interpreter interpreter(program, {}, runLog, input, FakeSessions(m_server), &runEvents);
      interpreter.SetRetries(retries);
      code = interpreter.Run();
      std::fclose(input);
    }
    if (events != nullptr) {
      std::rewind(stream);
      for (int c; (c = std::fgetc(stream)) != EOF;) events->push_back(static_cast<char>(c));
    }
    std::fclose(stream);
    log = ReadAll(logPath);
    return code;
  }

  fs::path m_dir;
  FakeServer m_server;
};

// Drops at one or two places, with retries enough or not: the target ends as old + new, or the
// statement fails and the target holds old and a part of new, never more.
TEST_F(ResumeAndAppendTest, ADroppedAppendEndsWholeOrFailsWithAPart) {
  const std::string old = Pattern(5000, 'o');
  const std::string added = Pattern(20'000, 'n');
  struct Case {
    std::vector<std::size_t> drops;
    int retries;
    bool whole;
  };
  // The retries wait 1 s, then 2 s. A drop after the last byte leaves nothing to send again.
  const Case cases[] = {
      {{8000}, 1, true},
      {{8000}, 0, false},
      {{3000, 4000}, 2, true},
      {{20'000}, 1, true},
  };

  for (const bool send : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(send ? "APPEND-SEND" : "APPEND-GET") + " dropped at " +
                   std::to_string(c.drops.front()) + ", " + std::to_string(c.retries) + " retries");
      const fs::path local = Local() / "file.bin";
      std::string log;
      int code = 0;
      std::string now;
      if (send) {
        m_server.AddFile("/log.bin", old);
        m_server.uploadDrops["/log.bin"] = c.drops;
        WriteAll(local, added);
        code = Run("APPEND-SEND \"" + local.string() + "\" \"/log.bin\"", c.retries, log);
        now = m_server.Bytes("/log.bin");
      } else {
        m_server.AddFile("/more.bin", added);
        m_server.drops["/more.bin"] = c.drops;
        WriteAll(local, old);
        code = Run("APPEND-GET \"/more.bin\" \"" + local.string() + "\"", c.retries, log);
        now = ReadAll(local);
      }
      if (c.whole) {
        EXPECT_EQ(code, 0) << log;
        EXPECT_TRUE(now == old + added) << now.size() << " bytes\n" << log;
        EXPECT_NE(log.find("(5000 + 20000 = 25000 bytes"), std::string::npos) << log;
      } else {
        EXPECT_EQ(code, 1) << log;
        EXPECT_LT(now.size(), old.size() + added.size()) << log;
        EXPECT_TRUE(StartsWith(old + added, now)) << now.size() << " bytes\n" << log;
      }
    }
  }
}

// Where the sizes cannot tell what arrived (a server without SIZE), an append that moved data
// is not tried again; one that goes through says that it was not checked.
TEST_F(ResumeAndAppendTest, WithoutSizesAnAppendThatMovedDataIsNotTriedAgain) {
  m_server.tellsSizes = false;
  m_server.AddFile("/log.bin", "old");
  WriteAll(Local() / "more.bin", Pattern(10'000, 'm'));
  m_server.uploadDrops["/log.bin"] = {4000};
  std::string log;
  EXPECT_EQ(Run("APPEND-SEND \"" + (Local() / "more.bin").string() + "\" \"/log.bin\"", 2, log), 1);
  EXPECT_NE(log.find("not tried again, so that nothing is added twice: the server does not tell "
                     "the file's size"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("attempt 1"), std::string::npos) << log;
  EXPECT_EQ(m_server.Bytes("/log.bin"), "old" + Pattern(10'000, 'm').substr(0, 4000));
  EXPECT_EQ(Run("APPEND-SEND \"" + (Local() / "more.bin").string() + "\" \"/log.bin\"", 2, log), 0);
  EXPECT_NE(log.find("(the server tells no size: not checked)"), std::string::npos) << log;
}

// A target that someone else changed between two attempts is left alone, and the statement says
// what it held and holds.
TEST_F(ResumeAndAppendTest, ATargetChangedBetweenAttemptsIsLeftAsItIs) {
  m_server.AddFile("/log.bin", Pattern(5000, 'o'));
  m_server.uploadDrops["/log.bin"] = {1000};
  WriteAll(Local() / "more.bin", Pattern(10'000, 'm'));
  m_server.beforeBlock = [this](int block) {
    if (block != 0) return;
    const std::lock_guard guard(m_server.lock);
    m_server.nodes["/log.bin"].bytes = "cut";  // another client shortens it meanwhile
  };
  std::string log;
  EXPECT_EQ(Run("APPEND-SEND \"" + (Local() / "more.bin").string() + "\" \"/log.bin\"", 2, log), 1);
  m_server.beforeBlock = nullptr;
  EXPECT_NE(log.find("the remote file /log.bin changed between attempts: it held 5000 bytes before "
                     "the first and 1003 bytes now"),
            std::string::npos)
      << log;
  EXPECT_EQ(m_server.Bytes("/log.bin").size(), 1003u);
}

// A server that cannot continue a download: the local file goes back to what it held before the
// append, and the whole file comes again.
TEST_F(ResumeAndAppendTest, AnAppendGetThatCannotContinueStartsOverFromTheOldEnd) {
  m_server.resumes = false;
  m_server.AddFile("/more.bin", Pattern(9000, 'n'));
  m_server.drops["/more.bin"] = {6000};
  WriteAll(Local() / "log.bin", "old");
  std::string log;
  EXPECT_EQ(Run("APPEND-GET \"/more.bin\" \"" + (Local() / "log.bin").string() + "\"", 1, log), 0)
      << log;
  EXPECT_EQ(ReadAll(Local() / "log.bin"), "old" + Pattern(9000, 'n'));
}

// APPEND-SEND reports its progress as SEND does: the whole size, the remote file.
TEST_F(ResumeAndAppendTest, AnAppendSendReportsProgress) {
  m_server.AddFile("/log.bin", "old");
  WriteAll(Local() / "more.bin", Pattern(300'000, 'p'));
  m_server.beforeBlock = [](int) { std::this_thread::sleep_for(std::chrono::microseconds(5000)); };
  std::string log;
  std::string events;
  EXPECT_EQ(
      Run("APPEND-SEND \"" + (Local() / "more.bin").string() + "\" \"/log.bin\"", 0, log, &events),
      0)
      << log;
  m_server.beforeBlock = nullptr;
  EXPECT_NE(events.find("\"event\":\"progress\""), std::string::npos) << events;
  EXPECT_NE(events.find("\"remote\":\"/log.bin\""), std::string::npos) << events;
  EXPECT_NE(events.find("\"total\":300000"), std::string::npos) << events;
  EXPECT_NE(events.find("\"bytes\":300000"), std::string::npos) << events;
}

// Two transfers of one run to one local file (two remote names that become one): the second fails
// at once rather than waiting for its own run; each lock file goes when its transfer ends.
TEST_F(ResumeAndAppendTest, OneRunDoesNotWaitForItself) {
  const fs::path local = Local() / "a.bin";
  {
    const TargetLock held = TargetLock::Acquire(local, {60});
    EXPECT_TRUE(fs::exists(LockFileOf(local)));
    const auto start = std::chrono::steady_clock::now();
    try {
      TargetLock::Acquire(local, {60});
      ADD_FAILURE() << "a second lock of one file";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("another transfer of this run writes"),
                std::string::npos)
          << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  EXPECT_FALSE(fs::exists(LockFileOf(local)));
  const TargetLock again = TargetLock::Acquire(local, {0});  // free again
  // A name too long for ".<name>.vxlock" gets a short one of its own.
  const std::string longName(250, 'x');
  EXPECT_EQ(LockFileOf(Local() / longName).filename().string().rfind(".vxlock-", 0), 0u);
  EXPECT_NE(LockFileOf(Local() / longName), LockFileOf(Local() / (longName + "y")));
  // A target in a folder that is not there is named as such, not as a lock that failed.
  try {
    TargetLock::Acquire(Local() / "no-such-folder" / "a.bin", {0});
    ADD_FAILURE() << "a lock in a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "the local folder " + (Local() / "no-such-folder").string() + " does not exist");
  }
}

// An empty file appended to a file that is not there yet makes it, either way.
TEST_F(ResumeAndAppendTest, AnEmptyAppendMakesItsTarget) {
  m_server.AddFile("/empty.bin", "");
  WriteAll(Local() / "empty.bin", "");
  std::string log;
  EXPECT_EQ(Run("APPEND-SEND \"" + (Local() / "empty.bin").string() +
                    "\" \"/new.bin\"\nAPPEND-GET \"/empty.bin\" \"" +
                    (Local() / "new.bin").string() + "\"",
                0, log),
            0)
      << log;
  EXPECT_EQ(m_server.Bytes("/new.bin"), "");
  EXPECT_TRUE(fs::exists(Local() / "new.bin"));
}
