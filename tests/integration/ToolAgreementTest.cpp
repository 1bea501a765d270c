// The runner, Vxcheck --runner and vxls on the same scripts: each refuses what the runner
// refuses (Vxexec.exe --dry-run exits 2), on the line the runner names (or, for a line of an
// include, on the #INCLUDE that takes it in, naming the include's line), and none refuses what
// the runner runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "lsp/LanguageServer.h"

using nlohmann::json;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

struct Ran {
  int code = -1;
  std::string out;
};

// A program's exit code and its standard output and error together.
Ran RunProgram(const std::string& command) {
  Ran ran;
  // Bounded: a script that runs on for ever fails the case, not the test run.
  FILE* pipe = ::popen(("timeout 30 " + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    ran.out.append(buffer, n);
  const int status = ::pclose(pipe);
  ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The diagnostics vxls publishes for the file when it is opened.
json VxlsDiagnostics(const fs::path& file, const std::string& text) {
  json published;
  LanguageServer server([&published](const json& m) {
    if (m.value("method", "") == "textDocument/publishDiagnostics") published = m["params"];
  });
  server.Handle(json({{"jsonrpc", "2.0"},
                      {"id", 1},
                      {"method", "initialize"},
                      {"params",
                       {{"processId", nullptr},
                        {"initializationOptions", {{"dialEntries", json::array()}}}}}})
                    .dump());
  server.Handle(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // The text as an editor holds it: Windows-1252 bytes as characters (these cases are ASCII).
  server.Handle(json({{"jsonrpc", "2.0"},
                      {"method", "textDocument/didOpen"},
                      {"params",
                       {{"textDocument",
                         {{"uri", "file://" + file.string()},
                          {"languageId", "ftp"},
                          {"version", 1},
                          {"text", text}}}}}})
                    .dump());
  return published.value("diagnostics", json::array());
}

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // main.ftp and its includes
  bool refused;
  int line;                 // the line of main.ftp the runner's refusal stands on (from 1)
  std::string runnerNames;  // where the runner says it refuses: "file:line"
  int severity;             // of vxls's diagnostic on that line: 1 error, 2 warning
};

std::string Nested(int depth) {
  return depth == 0 ? "TIMEOUT=5\r\n" : "#INCLUDE \"n" + std::to_string(depth) + ".inc\"\r\n";
}

std::map<std::string, std::string> Chain(int files) {
  std::map<std::string, std::string> chain{{"main.ftp", Nested(files > 0 ? 1 : 0)}};
  for (int i = 1; i <= files; ++i) {
    chain["n" + std::to_string(i) + ".inc"] = i == files ? Nested(0) : Nested(i + 1);
  }
  return chain;
}

}  // namespace

TEST(ToolAgreement, TheRunnerVxcheckAndVxlsRefuseTheSameScriptsOnTheSameLines) {
  const std::vector<Case> cases = {
      {"includes declare and label",
       {{"main.ftp",
         "#INCLUDE \"decl.ftp\"\r\nLET X=\"1\"\r\nGOTO Done\r\n#INCLUDE \"end.ftp\"\r\n"},
        {"decl.ftp", "CHARVARIABLE X\r\n"},
        {"end.ftp", ":Done\r\n"}},
       false,
       0,
       "",
       0},
      {"an include chain through a subfolder",
       {{"main.ftp", "GOTO There\r\n#INCLUDE \"sub/a.inc\"\r\n"},
        {"sub/a.inc", "#INCLUDE \"b.inc\"\r\n"},
        {"sub/b.inc", ":There\r\n"}},
       false,
       0,
       "",
       0},
      {"an IF opened in an include, closed in the script",
       {{"main.ftp", "#INCLUDE \"open.inc\"\r\nENDIF\r\n"},
        {"open.inc", "IF remote-exists(\"a\")\r\n"}},
       false,
       0,
       "",
       0},
      {"lone CR line ends", {{"main.ftp", "TIMEOUT=30\rTIMEOUT=31\r\n"}}, false, 0, "", 0},
      {"16 includes nested", Chain(16), false, 0, "", 0},
      {"a NUL byte",
       {{"main.ftp", "TIMEOUT=30\r\nTIMEOUT=3\0 0\r\nGOTO Nowhere\r\n"s}},
       true,
       2,
       "main.ftp:2",
       1},
      {"SENDEMAIL",
       {{"main.ftp", "TIMEOUT=30\r\nSENDEMAIL \"a@b.c\" \"hi\"\r\n"}},
       true,
       2,
       "main.ftp:2",
       2},
      {"an unknown statement", {{"main.ftp", "FROBNICATE\r\n"}}, true, 1, "main.ftp:1", 1},
      {"a misspelt statement",
       {{"main.ftp", "TIMEOUT=30\r\nSNED \"x\"\r\n"}},
       true,
       2,
       "main.ftp:2",
       1},
      {"IF without ENDIF",
       {{"main.ftp", "IF remote-exists(\"a\")\r\nTIMEOUT=30\r\n"}},
       true,
       1,
       "main.ftp:1",
       2},
      {"a stray ELSE", {{"main.ftp", "TIMEOUT=30\r\nELSE\r\n"}}, true, 2, "main.ftp:2", 2},
      {"GOTO to a missing label", {{"main.ftp", "GOTO Nowhere\r\n"}}, true, 1, "main.ftp:1", 2},
      {"an undeclared variable",
       {{"main.ftp", "TIMEOUT=30\r\nLET Y=\"1\"\r\n"}},
       true,
       2,
       "main.ftp:2",
       2},
      {"a jump to no label inside an include",
       {{"main.ftp", "TIMEOUT=30\r\n#INCLUDE \"bad.inc\"\r\n"},
        {"bad.inc", "TIMEOUT=31\r\nGOTO Nowhere\r\n"}},
       true,
       2,
       "bad.inc:2",
       2},
      {"an include cycle",
       {{"main.ftp", "#INCLUDE \"c1.inc\"\r\n"}, {"c1.inc", "#INCLUDE \"main.ftp\"\r\n"}},
       true,
       1,
       "c1.inc:1",
       2},
      {"17 includes nested", Chain(17), true, 1, "n16.inc:1", 2},
      {"a missing include",
       {{"main.ftp", "TIMEOUT=30\r\n#INCLUDE \"gone.inc\"\r\n"}},
       true,
       2,
       "main.ftp:2",
       2},
      {"a NUL byte in an include",
       {{"main.ftp", "#INCLUDE \"nul.inc\"\r\n"}, {"nul.inc", "TIMEOUT=\0\r\n"s}},
       true,
       1,
       "nul.inc:1",
       2},
  };
  const fs::path root = fs::temp_directory_path() / ("vx-agree-" + std::to_string(::getpid()));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / std::to_string(n++);
    for (const auto& [name, text] : c.files) {
      fs::create_directories((folder / name).parent_path());
      std::ofstream(folder / name, std::ios::binary) << text;
    }
    const fs::path main = folder / "main.ftp";

    const Ran runner =
        RunProgram(std::string(VX_PROGRAM_FOLDER "/Vxexec.exe --dry-run ") + Quoted(main));
    EXPECT_EQ(runner.code, c.refused ? 2 : 0) << runner.out;
    // The runner's words, which Vxcheck and vxls give too.
    std::string reason;
    if (c.refused) {
      const std::string intro = "Script error: " + c.runnerNames + ": ";
      const std::size_t at = runner.out.find(intro);
      ASSERT_NE(at, std::string::npos) << runner.out;
      const std::size_t from = at + intro.size();
      reason = runner.out.substr(from, runner.out.find('\n', from) - from);
      EXPECT_FALSE(reason.empty()) << runner.out;
    }

    const Ran vxcheck =
        RunProgram(std::string(VX_PROGRAM_FOLDER "/Vxcheck --runner --format gcc ") + Quoted(main));
    EXPECT_EQ(vxcheck.code, c.refused ? 1 : 0) << vxcheck.out;
    if (c.refused) {
      const std::string place = main.string() + ":" + std::to_string(c.line) + ":";
      const std::size_t at = vxcheck.out.find(place);
      ASSERT_NE(at, std::string::npos) << vxcheck.out;
      EXPECT_NE(vxcheck.out.substr(at, vxcheck.out.find('\n', at) - at).find(reason),
                std::string::npos)
          << vxcheck.out << "\nthe runner: " << reason;
    }

    const json diagnostics = VxlsDiagnostics(main, c.files.at("main.ftp"));
    if (!c.refused) {
      EXPECT_EQ(diagnostics, json::array());
      continue;
    }
    // The first diagnostic on the line the runner names, as the runner stops at its first.
    const json* on = nullptr;
    for (const json& d : diagnostics) {
      if (d["range"]["start"]["line"] == c.line - 1 && on == nullptr) on = &d;
    }
    ASSERT_NE(on, nullptr) << diagnostics.dump();
    EXPECT_EQ((*on)["severity"], c.severity) << on->dump();
    const std::string message = (*on)["message"];
    EXPECT_NE(message.find(reason), std::string::npos) << message << "\nthe runner: " << reason;
    const std::string file = c.runnerNames.substr(0, c.runnerNames.find(':'));
    if (file != "main.ftp") {
      // A line of an include: the include and its line named, as the runner names them.
      const std::string line = c.runnerNames.substr(c.runnerNames.find(':') + 1);
      EXPECT_TRUE(std::regex_search(message, std::regex(file + ", line " + line + ": ")))
          << message;
    }
  }
  fs::remove_all(root);
}

// A NUL byte is one fault for Vxcheck and vxls alike, in the same words, and nothing after it is
// looked at.
TEST(ToolAgreement, ANulByteIsTheSameFaultForVxcheckAndVxls) {
  const fs::path folder = fs::temp_directory_path() / ("vx-nul-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path main = folder / "nul.ftp";
  const std::string text = "TIMEOUT=30\r\nTIMEOUT=3\0 0\r\nBOGUS\r\nGOTO Nowhere\r\n"s;
  std::ofstream(main, std::ios::binary) << text;
  const Ran plain = RunProgram(std::string(VX_PROGRAM_FOLDER "/Vxcheck ") + Quoted(main));
  EXPECT_EQ(plain.code, 1);
  const json diagnostics = VxlsDiagnostics(main, text);
  ASSERT_EQ(diagnostics.size(), 1u) << diagnostics.dump();
  EXPECT_EQ(diagnostics[0]["severity"], 1);
  EXPECT_EQ(diagnostics[0]["code"], "VX003");
  EXPECT_EQ(diagnostics[0]["range"]["start"]["line"], 1);
  EXPECT_EQ(diagnostics[0]["range"]["start"]["character"], 9);
  const std::string message = diagnostics[0]["message"];
  EXPECT_NE(plain.out.find(message), std::string::npos) << plain.out << "\n" << message;
  EXPECT_EQ(plain.out.find("BOGUS"), std::string::npos) << plain.out;
  fs::remove_all(folder);
}
