// The runner against input crafted by an attacker: an FTP server of ours that lies in its
// listings and sizes, parameters and folder names that carry commands, and scripts and includes
// that try to make it hang, overflow or lose text.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

namespace {

// A JSON string holding any bytes, written as Latin-1 characters.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + Json(item);
  return out + "]";
}

// Every file below the folder, as paths relative to it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The names a hostile listing offers besides one good file: each would land outside the
// destination, or act on the terminal, if it were used as it stands.
const std::vector<std::string> kHostileNames = {"../../escape1.txt",
                                                "a/../../escape2.txt",
                                                "/ABSOLUTE/escape3.txt",
                                                "..",
                                                ".",
                                                "bad\x1b]0;owned\x07\x1b[2J.txt"};

}  // namespace

class HostileInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() /
            ("vx-hostile-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(Local());
  }

  void TearDown() override {
    m_server.reset();
    fs::remove_all(m_dir);
  }

  fs::path Local() const { return m_dir / "local"; }
  fs::path Record() const { return m_dir / "commands.log"; }

  // Starts the hostile server on the scenario's JSON members (without the braces).
  void StartServer(const std::string& members) {
    const fs::path scenario = m_dir / "scenario.json";
    WriteAll(scenario, "{" + members + (members.empty() ? "" : ",") +
                           "\"record\":" + Json(Record().string()) + "}");
    m_server = std::make_unique<Child>(std::vector<std::string>{
        "/usr/bin/python3", VX_FIXTURES "/hostile_ftp_server.py", scenario.string()});
    m_port = m_server->FirstLine();
    ASSERT_FALSE(m_port.empty()) << "the hostile FTP server did not start";
  }

  std::string Login() const {
    return "Host=\"127.0.0.1\"\r\nPort=" + m_port + "\r\nTimeout=20\r\nconnect\r\n";
  }

  RunResult Run(std::string text, std::vector<std::string> params = {}) {
    for (std::size_t at; (at = text.find("{L}")) != std::string::npos;) {
      text.replace(at, 3, Local().string());
    }
    const fs::path script = m_dir / "scripts" / "job.ftp";
    WriteAll(script, text);
    return RunRunner(script, std::move(params), {}, m_dir);
  }

  // A listing of /in with the hostile names and "ok.txt", in MLSD or LIST form, and data for
  // every one of them, so that a client that used a name would write a file.
  std::string TraversalScenario(bool mlsd) const {
    std::vector<std::string> lines;
    std::string files;
    std::vector<std::string> names = kHostileNames;
    names.push_back("ok.txt");
    for (const std::string& name : names) {
      const bool dots = name == "." || name == "..";
      const std::string line =
          mlsd ? std::string(dots ? "type=dir" : "type=file;size=2") + "; " + name
               : std::string(dots ? "drwxr-xr-x 1 u g 0" : "-rw-r--r-- 1 u g 2") +
                     " Dec 22 00:30 " + name;
      lines.push_back(line);
      files += (files.empty() ? "" : ",") + Json("/in/" + name) + ":{\"data\":\"ok\"}";
    }
    lines.push_back(mlsd ? "type=dir; ../outside" : "drwxr-xr-x 1 u g 0 Dec 22 00:30 ../outside");
    return std::string("\"mlsd\":") + (mlsd ? "true" : "false") +
           ",\"listings\":{\"/in\":" + JsonList(lines) + "},\"files\":{" + files + "}";
  }

  fs::path m_dir;
  std::unique_ptr<Child> m_server;
  std::string m_port;
};

TEST_F(HostileInputTest, NamesFromAListingNeverLeaveTheDestination) {
  for (const bool mlsd : {true, false}) {
    SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
    fs::remove_all(Local());
    fs::create_directories(Local() / "deep/er");
    StartServer(TraversalScenario(mlsd));
    const RunResult run = Run(Login() +
                              "gettree \"/in\" \"{L}/deep/er/tree\"\r\n"
                              "get \"/in/*\" \"{L}/deep/er/wild\"\r\n"
                              "getifnewer \"/in/*.txt\" \"{L}/deep/er/newer\"\r\n");
    EXPECT_EQ(run.code, 1) << run.log;
    EXPECT_EQ(FilesBelow(Local()),
              (std::vector<std::string>{"deep/er/newer/ok.txt", "deep/er/tree/ok.txt",
                                        "deep/er/wild/ok.txt"}))
        << run.log;
    EXPECT_FALSE(fs::exists(m_dir / "escape1.txt"));
    EXPECT_FALSE(fs::exists("/ABSOLUTE"));
    EXPECT_NE(run.log.find("../../escape1.txt  -> FAILED"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("a path, not a name"), std::string::npos) << run.log;
    // The name's escape sequences reach neither the terminal nor the log raw.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.log.find('\x1b'), std::string::npos);
    EXPECT_NE(run.log.find("bad\\x1b]0;owned\\x07"), std::string::npos) << run.log;
    m_server.reset();
  }
}

TEST_F(HostileInputTest, AShortDownloadNeverReplacesAFileOrStaysBehind) {
  StartServer(
      "\"listings\":{\"/in\":[\"type=file;size=100; a.bin\",\"type=file;size=10; b.bin\"]},"
      "\"files\":{\"/in/a.bin\":{\"data\":" +
      Json(std::string(50, 'a')) +
      // SIZE fails, so that only the listing announces the size and the runner itself must
      // measure what arrived.
      ",\"size\":100,\"nosize\":true},\"/in/b.bin\":{\"data\":\"bbbbbbbbbb\"}}");
  WriteAll(Local() / "single.bin", "the old file");
  const RunResult run = Run(Login() +
                            "get \"/in/a.bin\" \"{L}/single.bin\"\r\n"
                            "get \"/in/*.bin\" \"{L}/wild\"\r\n"
                            "gettree \"/in\" \"{L}/tree\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_EQ(ReadAll(Local() / "single.bin"), "the old file");
  // The complete file of each many-file transfer arrives; the short one does not, and neither
  // leaves a temporary file.
  EXPECT_EQ(FilesBelow(Local()),
            (std::vector<std::string>{"single.bin", "tree/b.bin", "wild/b.bin"}))
      << run.log;
  EXPECT_NE(run.log.find("the transfer ended early: 50 of 100 bytes arrived"), std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("1 file of 2 received; 1 file failed"), std::string::npos) << run.log;
}

TEST_F(HostileInputTest, ADroppedDataConnectionLeavesNoFileUnderTheFinalName) {
  StartServer(
      "\"files\":{\"/big.bin\":{\"data\":\"\\u00a5\",\"repeat\":500000,\"size\":1000000,"
      "\"drop\":true}}");
  const RunResult run = Run(Login() + "get \"big.bin\" \"{L}/big.bin\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_NE(run.log.find("get \"big.bin\""), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("FAILED: downloading /big.bin failed"), std::string::npos) << run.log;
  EXPECT_TRUE(fs::is_empty(Local())) << "a partial file was left behind";
}

TEST_F(HostileInputTest, ANameAsLongAsAFileNameMayBeIsReceivedAndOneFailureStopsNoTree) {
  const std::string longName = std::string(250, 'n');
  StartServer("\"listings\":{\"/in\":[\"type=file;size=2; " + longName +
              "\",\"type=file;size=9; short.txt\",\"type=file;size=2; after.txt\"]},"
              "\"files\":{\"/in/" +
              longName +
              "\":{\"data\":\"ok\"},\"/in/short.txt\":{\"data\":\"ok\"},"
              "\"/in/after.txt\":{\"data\":\"ok\"}}");
  const RunResult run = Run(Login() + "gettree \"/in\" \"{L}/tree\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;  // short.txt is short
  EXPECT_EQ(FilesBelow(Local()), (std::vector<std::string>{"tree/after.txt", "tree/" + longName}))
      << run.log;
}

TEST_F(HostileInputTest, SizesAndTimesOutOfRangeCountAsUnknown) {
  StartServer(
      "\"listings\":{\"/in\":[\"type=file;size=99999999999999999999;modify=99991231235959; "
      "big.txt\",\"type=file;size=2;modify=99999999999999999999; odd.txt\"]},"
      "\"files\":{\"/in/big.txt\":{\"data\":\"ok\",\"size\":\"99999999999999999999\","
      "\"modify\":\"99991231235959\"},\"/in/odd.txt\":{\"data\":\"ok\"}}");
  const RunResult run =
      Run(Login() + "get \"/in/*.txt\" \"{L}/wild\"\r\nget \"/in/big.txt\" \"{L}/one.txt\"\r\n");
  EXPECT_EQ(run.code, 0) << run.log;
  EXPECT_EQ(FilesBelow(Local()),
            (std::vector<std::string>{"one.txt", "wild/big.txt", "wild/odd.txt"}));
}

TEST_F(HostileInputTest, AnEndlessListingAndAFolderThatListsItselfEnd) {
  StartServer(
      "\"endless\":\"/endless\",\"loop\":\"/loop\","
      "\"listings\":{\"/loop\":[\"type=dir; loop\",\"type=file;size=2; f.txt\"]},"
      "\"files\":{\"/loop/f.txt\":{\"data\":\"ok\"}}");
  const RunResult run = Run(Login() +
                            "get \"/endless/*.txt\" \"{L}/endless\"\r\n"
                            "gettree \"/loop\" \"{L}/loop\"\r\n");
  EXPECT_EQ(run.code, 1) << run.log;
  EXPECT_NE(run.log.find("is larger than 64 MB"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("(a loop)"), std::string::npos) << run.log;
  EXPECT_EQ(FilesBelow(Local()), (std::vector<std::string>{"loop/f.txt"}));
}

TEST_F(HostileInputTest, LineBreaksInPathsAndParametersNeverReachTheServer) {
  StartServer("\"listings\":{\"/\":[]}");
  const std::string attack = "x\r\nDELE /victim.txt";
  fs::create_directories(Local() / "up" / attack);
  WriteAll(Local() / "up" / attack / "f.txt", "f");
  WriteAll(Local() / "up" / "g.txt", "g");
  WriteAll(Local() / "flat" / (attack + ".txt"), "f");
  WriteAll(Local() / "flat" / "h.txt", "h");
  const RunResult run = Run(Login() +
                                "sendtree \"{L}/up\" \"/up\"\r\n"
                                "send \"{L}/flat/*.txt\" \"/flat/\"\r\n"
                                "get \"%%Param1%%\" \"{L}/p.txt\"\r\n"
                                "remote-md \"/d%%Param1%%\"\r\n"
                                "remote-rename \"/a\" \"/b%%Param1%%\"\r\n"
                                "docommand \"NOOP%%Param1%%\"\r\n"
                                "chmod \"/f%%Param1%%\" 644\r\n",
                            {"/a\r\nDELE /victim.txt"});
  EXPECT_EQ(run.code, 1) << run.log;
  const std::string record = ReadAll(Record());
  // No command of the attack (an upload's temporary file is removed with a DELE of its own).
  EXPECT_EQ(record.find("victim"), std::string::npos) << record;
  // The rest went on, in the tree and in the wildcard transfer.
  EXPECT_NE(record.find("STOR /up/g.txt"), std::string::npos) << record;
  EXPECT_NE(record.find("STOR /flat/h.txt"), std::string::npos) << record;
  EXPECT_NE(run.log.find("holds a line break or a NUL byte"), std::string::npos) << run.log;
}

TEST_F(HostileInputTest, ValuesThatFeedAPasswordAreMaskedAndAUrlLogsIn) {
  StartServer("\"listings\":{\"/\":[]}");
  const RunResult run =
      Run("charvariable PW\r\nlet PW=\"k3y-%%Param1%%\"\r\nProxyPassword=%%PW%%\r\n"
          "Host=\"ftp://joe:abc@127.0.0.1:" +
              m_port + "\"\r\nconnect\r\nmessage \"%%PW%%\"\r\n",
          {"hunter22"});
  EXPECT_EQ(run.code, 0) << run.log;
  for (const char* secret : {"hunter22", "k3y-", ":abc@"}) {
    EXPECT_EQ(run.log.find(secret), std::string::npos) << secret << "\n" << run.log;
    EXPECT_EQ(run.output.find(secret), std::string::npos) << secret;
  }
  EXPECT_NE(run.log.find("Parameters: ********"), std::string::npos) << run.log;
  const std::string record = ReadAll(Record());
  EXPECT_NE(record.find("USER joe"), std::string::npos) << record;
  EXPECT_NE(record.find("PASS abc"), std::string::npos) << record;
}

// Scripts alone: no server is needed to see these refused.
TEST_F(HostileInputTest, ScriptsThatWouldHangOverflowOrLoseTextAreRefused) {
  const fs::path fifo = m_dir / "fifo.ftp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (int i = 0; i < 16; ++i) {
    std::string body;
    if (i < 15) {
      for (int k = 0; k < 4; ++k) body += "#INCLUDE \"inc" + std::to_string(i + 1) + ".ftp\"\r\n";
    }
    WriteAll(m_dir / "scripts" / ("inc" + std::to_string(i) + ".ftp"), body + "sleep \"0\"\r\n");
  }
  const struct {
    std::string script;
    std::string reason;
  } cases[] = {
      {"#INCLUDE \"/dev/zero\"\r\n", "not a regular file"},
      {"#INCLUDE \"" + fifo.string() + "\"\r\n", "not a regular file"},
      {"#INCLUDE \"\"\r\n", "#INCLUDE needs one file name"},
      {"#INCLUDE \"" + std::string(300, 'i') + ".ftp\"\r\n", "cannot be read"},
      {"#INCLUDE \"inc0.ftp\"\r\n", "includes are taken in"},
      {std::string("sleep \"0\"\r\nmessage \"a") + '\0' + "b\"\r\nmessage \"lost\"\r\n",
       "job.ftp:2: a NUL byte"},
  };
  for (const auto& c : cases) {
    const RunResult run = Run(c.script);
    EXPECT_EQ(run.code, 2) << c.reason << "\n" << run.log;
    EXPECT_NE(run.log.find(c.reason), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Nothing was run."), std::string::npos) << run.log;
  }
}

TEST_F(HostileInputTest, NumbersAndConditionsThatCannotBeComputedFail) {
  const struct {
    std::string statement;
    std::string reason;
  } cases[] = {
      {"let N=1e308*10", "the result is out of range"},
      {"let N=99999999999999999999", "out of the range of a whole number"},
      {"let N=" + std::string(20000, '(') + "1" + std::string(20000, ')'), "nested more than 200"},
      {"waitseconds \"1e300\"", "is not a time from 0 to 86400"},
      {"sleep \"inf\"", "is not a time from 0 to"},
      {"waitforfile \"x\" \"1e300\"", "is not a time from 0 to 86400"},
      {"if \"%%Param99999999999999999999999%%\" = \"zz\" then\r\nmessage \"then-branch\"\r\n"
       "endif",
       "the condition cannot be evaluated"},
  };
  for (const auto& c : cases) {
    const RunResult run = Run("numvariable N\r\n" + c.statement + "\r\n");
    EXPECT_EQ(run.code, 1) << c.statement.substr(0, 40) << "\n" << run.log;
    EXPECT_NE(run.log.find(c.reason), std::string::npos) << run.log.substr(0, 2000);
    EXPECT_EQ(run.log.find("then-branch  -> OK"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("-9223372036854775808"), std::string::npos) << run.log;
  }
}

TEST_F(HostileInputTest, AFolderGivenAsTheScriptIsNamedSo) {
  std::string output;
  Child runner({"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", VX_PROGRAM_FOLDER "/Vxexec.exe",
                m_dir.string()});
  EXPECT_EQ(runner.Finish(output), 4);
  EXPECT_NE(output.find(m_dir.string() + " is a folder, not a script"), std::string::npos)
      << output;
}

TEST_F(HostileInputTest, AFifoGivenAsTheScriptIsRefusedInTheWordsOfAnInclude) {
  const fs::path fifo = m_dir / "fifo.ftp";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string refused = " is not a regular file (a device, FIFO or socket)";
  std::string output;
  Child runner(
      {"/bin/sh", "-c", "exec \"$0\" \"$1\" 2>&1", VX_PROGRAM_FOLDER "/Vxexec.exe", fifo.string()});
  EXPECT_EQ(runner.Finish(output), 4);  // at once: a FIFO is never opened
  EXPECT_NE(output.find(fifo.string() + refused), std::string::npos) << output;
  const RunResult run = Run("#include \"" + fifo.string() + "\"\r\n");
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.log.find(fifo.string() + refused), std::string::npos) << run.log;
}

// C1 codes (CSI 0x9B and the others) act on a terminal as C0's ESC does: in UTF-8 (0xC2 0x9B) on
// a UTF-8 terminal, and a byte that Windows-1252 leaves undefined (0x9D) turns into one in the
// event stream, which reads the log's bytes as Windows-1252.
TEST_F(HostileInputTest, C1CodesFromAServerReachNoChannelRaw) {
  StartServer("\"greeting\":" + Json("421 \xc2\x9b"
                                     "2J\xc2\x9d"
                                     "0;owned\x9d x\x1b[31m"));
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "json" : "text");
    const fs::path script = m_dir / "scripts" / "job.ftp";
    WriteAll(script, Login());
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh",
                                     VX_PROGRAM_FOLDER "/Vxexec.exe"};
    if (json) argv.insert(argv.end(), {"--log-format", "json"});
    argv.push_back(script.string());
    Child runner(argv, {}, m_dir.string());
    std::string output;
    EXPECT_EQ(runner.Finish(output), 3) << output;
    fs::path logFile = script;
    const std::string log = ReadAll(logFile.replace_extension(".History.Txt"));
    fs::remove(logFile);
    const std::string shown = "421 \\xc2\\x9b2J\\xc2\\x9d0;owned\\x9d x\\x1b[31m";
    std::string inJson;  // a JSON string doubles each backslash
    for (const char c : shown) inJson += c == '\\' ? std::string(2, c) : std::string(1, c);
    EXPECT_NE(log.find(shown), std::string::npos) << log;
    EXPECT_NE(output.find(json ? inJson : shown), std::string::npos) << output;
    for (const std::string* channel : {static_cast<const std::string*>(&output), &log}) {
      EXPECT_EQ(channel->find('\x1b'), std::string::npos);
      EXPECT_EQ(channel->find('\x9d'), std::string::npos);
      // No C1 code in UTF-8 at all: neither the server's nor one made of a byte of its.
      for (std::size_t at = channel->find('\xc2'); at != std::string::npos;
           at = channel->find('\xc2', at + 1)) {
        ASSERT_LT(at + 1, channel->size());
        EXPECT_GT(static_cast<unsigned char>((*channel)[at + 1]), 0x9F) << *channel;
      }
    }
  }
}

TEST_F(HostileInputTest, AServerThatRefusesIsQuotedAsItReplied) {
  StartServer("\"greeting\":\"421 Too many users, try again later\"");
  const RunResult run = Run(Login());
  EXPECT_EQ(run.code, 3) << run.log;
  EXPECT_NE(run.log.find("failed: the server replied \"421 Too many users, try again later\""),
            std::string::npos)
      << run.log;
  EXPECT_EQ(run.log.find("Timeout was reached"), std::string::npos) << run.log;
}
