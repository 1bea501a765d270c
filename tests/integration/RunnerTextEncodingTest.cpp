// The runner's JSON events are UTF-8 whatever bytes its texts hold: a parameter or file name is
// taken as UTF-8 (the system's), a script line as Windows-1252 (the scripts' code page), and a
// text that quotes both, such as a message holding a parameter, keeps each part as it came.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct JsonRun {
  int code = -1;
  std::vector<json> events;
  std::string output;
};

// Runs the built runner with its events on standard output, in `folder`.
JsonRun RunWithEvents(const fs::path& script, const std::vector<std::string>& params,
                      const fs::path& folder) {
  std::vector<std::string> argv = {VX_PROGRAM_FOLDER "/Vxexec.exe", "--log-format", "json",
                                   script.string()};
  argv.insert(argv.end(), params.begin(), params.end());
  Child runner(argv, {}, folder.string());
  JsonRun run;
  run.code = runner.Finish(run.output);
  std::size_t from = 0;
  for (std::size_t end; (end = run.output.find('\n', from)) != std::string::npos; from = end + 1) {
    // Throws on a line that is not JSON in UTF-8.
    run.events.push_back(json::parse(run.output.substr(from, end - from)));
  }
  return run;
}

std::vector<json> OfKind(const JsonRun& run, const char* kind) {
  std::vector<json> found;
  for (const json& e : run.events) {
    if (e["event"] == kind) found.push_back(e);
  }
  return found;
}

class RunnerTextEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("vx-encoding-" + std::to_string(::getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "caller");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  fs::path m_dir;
};

}  // namespace

TEST_F(RunnerTextEncodingTest, ParametersStayUtf8AndScriptTextIsReadInItsCodePage) {
  const std::string utf8Name = "caf\xC3\xA9.txt";  // "café.txt" as the system writes it
  const std::string latin1Name = "caf\xE9.txt";    // the same in Latin-1: no UTF-8
  WriteAll(m_dir / "caller" / utf8Name, "x");
  // The script in Windows-1252: "é" and "€" are one byte each.
  const fs::path script = m_dir / "job.ftp";
  WriteAll(script, "MESSAGE \"%%Param1%% caf\xE9 \x80\"\r\n");
  const JsonRun run = RunWithEvents(script, {utf8Name, latin1Name}, m_dir / "caller");
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string cafe = "caf\u00e9.txt";
  const std::string given = (m_dir / "caller").string() + "/" + cafe;

  const std::vector<json> start = OfKind(run, "start");
  ASSERT_EQ(start.size(), 1u);
  // A byte that is no UTF-8 is read as Windows-1252, which is Latin-1 for the letters.
  EXPECT_EQ(start[0]["parameters"], json::array({given, cafe}));
  std::string logText;
  for (const json& e : OfKind(run, "log")) logText += e["text"].get<std::string>() + "\n";
  EXPECT_NE(logText.find("Parameters: " + given + " | " + cafe + "\n"), std::string::npos)
      << logText;
  EXPECT_EQ(logText.find("\u00c3"), std::string::npos) << logText;  // no "Ã©" anywhere

  const std::vector<json> ends = OfKind(run, "statement-end");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0]["statement"], "MESSAGE \"%%Param1%% caf\u00e9 \u20ac\"");
  // The message holds the parameter's UTF-8 and the script's Windows-1252 side by side.
  EXPECT_EQ(ends[0]["message"], given + " caf\u00e9 \u20ac");

  // The log file keeps the bytes as they came.
  const std::string log = ReadAll(m_dir / "job.History.Txt");
  EXPECT_NE(log.find("OK: " + (m_dir / "caller").string() + "/" + utf8Name + " caf\xE9 \x80"),
            std::string::npos)
      << log;
}

TEST_F(RunnerTextEncodingTest, ALatin1ScriptNameShowsItsLetters) {
  const fs::path script = m_dir / "caf\xE9.ftp";
  WriteAll(script, "MESSAGE \"x\"\r\n");
  const JsonRun run = RunWithEvents(script, {}, m_dir);
  ASSERT_EQ(run.code, 0) << run.output;
  const std::string shown = m_dir.string() + "/caf\u00e9.ftp";
  const std::vector<json> start = OfKind(run, "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["script"], shown);
  const std::vector<json> statements = OfKind(run, "statement-start");
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0]["file"], shown);
  const std::string header = OfKind(run, "log").front()["text"];
  EXPECT_NE(header.find("run of " + shown), std::string::npos) << header;
}
