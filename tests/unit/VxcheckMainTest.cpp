#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/VxcheckMain.h"

namespace {

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

std::string ReadAll(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

Outcome Vxcheck(std::vector<std::string> args) {
  args.insert(args.begin(), "Vxcheck");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  int code = VxcheckMain(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, ReadAll(out), ReadAll(err)};
}

std::string Script(const std::string& name, const std::string& bytes) {
  std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

TEST(Vxcheck, PassesGoodScripts) {
  std::string good = Script("good.ftp", "; upload\r\nHost=\"ftp\"\r\n:Done\r\n\r\nconnect\r\n");
  Outcome r = Vxcheck({good});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Vxcheck, ReportsTheFirstOrEveryFaultyLine) {
  std::string bad = Script("bad.ftp", "connect\r\nHOST \"x\"\r\nget\nDialEntry=\"Office\"\r\n");
  std::string good = Script("good2.ftp", "connect\n");
  Outcome r = Vxcheck({bad, good});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, bad + ":2: HOST \"x\"\n");

  r = Vxcheck({"--all", bad});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, bad + ":2: HOST \"x\"\n" + bad + ":3: get\n" + bad +
                       ":4: DialEntry=\"Office\" (Dial entry not found!)\n");

  r = Vxcheck({"--all", "--dial-entry", "Office", bad});
  EXPECT_EQ(r.out, bad + ":2: HOST \"x\"\n" + bad + ":3: get\n");
  r = Vxcheck({"--dial-entry=Office", Script("dial.ftp", "DIALENTRY= \"Office\"\r\n")});
  EXPECT_EQ(r.code, 0);
}

TEST(Vxcheck, UnreadableFilesAndBadUsageExitWithTwo) {
  std::string good = Script("good3.ftp", "connect\n");
  Outcome r = Vxcheck({good, "/nonexistent/x.ftp"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("/nonexistent/x.ftp"), std::string::npos);
  EXPECT_EQ(Vxcheck({}).code, 2);
  EXPECT_EQ(Vxcheck({"--bogus", good}).code, 2);
  EXPECT_EQ(Vxcheck({"--dial-entry"}).code, 2);
  // After "--" a name that looks like an option is a file.
  EXPECT_EQ(Vxcheck({"--", "--all"}).code, 2);
}

TEST(Vxcheck, HelpPrintsTheUsageAndReturnsToTheCaller) {
  const Outcome r = Vxcheck({"--help", "/nonexistent/x.ftp"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("usage: Vxcheck", 0), 0u);
  EXPECT_EQ(r.err, "");
}

TEST(Vxcheck, FilesThatAreNoRegularFilesAreRefused) {
  const std::string fifo = ::testing::TempDir() + "/vxcheck.fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& file : {fifo, std::string("/dev/zero"), ::testing::TempDir()}) {
    const Outcome r = Vxcheck({file});
    EXPECT_EQ(r.code, 2) << file;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  }
  ::unlink(fifo.c_str());
}

TEST(Vxcheck, AnEmptyFilePassesAndANulByteIsAFault) {
  EXPECT_EQ(Vxcheck({Script("empty.ftp", "")}).code, 0);
  const std::string nul =
      Script("nul.ftp", std::string("connect\r\nget \"a\0b\"\r\nbogus\r\n", 27));
  const Outcome r = Vxcheck({"--all", nul});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, nul + ":2: get \"a (a NUL byte: the text after it is not read)\n");
}

TEST(Vxcheck, ReportedLinesAreCutAndEscaped) {
  const std::string bad =
      Script("raw.ftp", "bogus \x1b]0;owned\x07" + std::string(300, 'x') + "\r\n");
  const Outcome r = Vxcheck({bad});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  const std::string shown = "bogus \\x1b]0;owned\\x07" + std::string(200 - 16, 'x') + "...";
  EXPECT_EQ(r.out, bad + ":1: " + shown + "\n");
}

TEST(Vxcheck, DialEntryNamesAreTakenInTheLocalesEncoding) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  // The script holds Windows-1252 bytes: "ü" is 0xFC.
  const std::string script = Script("buero.ftp", "DIALENTRY=\"B\xFCro\"\r\n");
  EXPECT_EQ(Vxcheck({"--dial-entry", "B\xC3\xBCro", script}).code, 0);
  EXPECT_EQ(Vxcheck({"--dial-entry", "Buro", script}).code, 1);
  std::setlocale(LC_CTYPE, "C");
}

TEST(Vxcheck, LinesAreCountedAcrossThePartsOfALargeFile) {
  // About 20 MB, so that it is read and checked in parts on several threads; faults stand in
  // different parts, one line ends with a lone CR, and one is longer than the checker's batches.
  std::string bytes;
  std::vector<std::size_t> faulty;
  for (std::size_t i = 0; i < 600000; ++i) {
    if (i % 150000 == 149999) {
      faulty.push_back(i);
      bytes += "bogus " + std::to_string(i) + "\r\n";
    } else if (i == 300000) {
      bytes += "connect\r";
    } else if (i == 200000) {
      bytes += "send \"" + std::string(9000, 'x') + "\" \"x\"\r\n";  // longer than a batch
    } else {
      bytes += "send \"/remote/folder/file" + std::to_string(i) + ".txt\" \"x\"\r\n";
    }
  }
  const std::string file = Script("large.ftp", bytes);
  std::string expected;
  for (std::size_t i : faulty) {
    expected += file + ":" + std::to_string(i + 1) + ": bogus " + std::to_string(i) + "\n";
  }
  const Outcome all = Vxcheck({"--all", file});
  EXPECT_EQ(all.code, 1);
  EXPECT_EQ(all.out, expected);
  const Outcome first = Vxcheck({file});
  EXPECT_EQ(first.out, expected.substr(0, expected.find('\n') + 1));

  // A NUL byte in a later part ends the text: nothing after it is reported. It stands among good
  // lines, where only the NUL makes its batch need a closer look.
  const std::size_t nulAt = bytes.find("file420000.txt");
  ASSERT_NE(nulAt, std::string::npos);
  bytes[nulAt] = '\0';
  const std::string cut = Script("large-nul.ftp", bytes);
  std::string beforeNul;
  for (std::size_t i : faulty) {
    if (i < 420000)
      beforeNul += cut + ":" + std::to_string(i + 1) + ": bogus " + std::to_string(i) + "\n";
  }
  beforeNul +=
      cut + ":420001: send \"/remote/folder/ (a NUL byte: the text after it is not read)\n";
  EXPECT_EQ(Vxcheck({"--all", cut}).out, beforeNul);
  std::remove(file.c_str());
  std::remove(cut.c_str());
}

// The formats for CI: gcc's FILE:LINE:COLUMN, and JSON that a JSON parser reads back.
TEST(Vxcheck, ReportsInTheFormatsOfCiTools) {
  const std::string bad =
      Script("ci.ftp", "connect\r\n\t  bogus \"caf\xE9\"\r\nDialEntry=\"Office\"\r\n");
  Outcome gcc = Vxcheck({"--all", "--format", "gcc", bad});
  EXPECT_EQ(gcc.code, 1);
  EXPECT_EQ(gcc.out, bad +
                         ":2:4: error: no command of the language begins this line: \\x09  bogus "
                         "\"caf\xE9\"\n" +
                         bad + ":3:1: error: Dial entry not found!: DialEntry=\"Office\"\n");
  Outcome json = Vxcheck({"--all", "--format=json", bad});
  EXPECT_EQ(json.code, 1);
  // The text's byte 0xE9 is Windows-1252's e acute, written as UTF-8.
  EXPECT_NE(json.out.find("\"text\": \"\\\\x09  bogus \\\"caf\xC3\xA9\\\"\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"line\": 3"), std::string::npos);
  EXPECT_NE(json.out.find("\"column\": 4"), std::string::npos);
  EXPECT_EQ(Vxcheck({"--format", "json", Script("fine.ftp", "connect\r\n")}).out, "[]\n");
  EXPECT_EQ(Vxcheck({"--format", "xml", bad}).code, 2);
  EXPECT_EQ(Vxcheck({bad, "--format"}).code, 2);
}

// --runner adds what the runner refuses before a run (a fault: exit 1) and warns of a loop that
// never ends (the runner runs it: the exit status stays 0), in every format; without it neither
// is reported.
TEST(Vxcheck, RunnerReportsRefusalsAsFaultsAndNeverEndingLoopsAsWarnings) {
  const std::string loop =
      Script("loop.ftp", "CHARVARIABLE z\r\n:top\r\nLET z=\"1\"\r\n\tGOTO \"top\"\r\n");
  const std::string message =
      "this GOTO jumps back to :TOP on line 2 with no wait, condition or input between: the loop "
      "never ends";
  EXPECT_EQ(Vxcheck({loop}).out, "");
  Outcome r = Vxcheck({"--runner", loop});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, loop + ":4: \\x09GOTO \"top\" (warning: " + message + ")\n");
  r = Vxcheck({"--runner", "--format", "gcc", loop});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, loop + ":4:2: warning: " + message + ": \\x09GOTO \"top\"\n");
  r = Vxcheck({"--runner", "--format", "json", loop});
  EXPECT_EQ(r.code, 0);
  const nlohmann::json found = nlohmann::json::parse(r.out);
  ASSERT_EQ(found.size(), 1u) << r.out;
  EXPECT_EQ(found[0]["severity"], "warning");
  EXPECT_EQ(found[0]["line"], 4);
  EXPECT_EQ(found[0]["column"], 2);
  EXPECT_EQ(found[0]["message"], message);

  // A GOTO to no label, an undeclared variable, an include not there: the runner refuses, by
  // line; the relative include is looked for beside the script.
  const std::string refused =
      Script("refused.ftp", "LET x=1\r\n#INCLUDE \"absent.inc\"\r\nGOTO \"nowhere\"\r\nbogus\r\n");
  r = Vxcheck({"--runner", refused});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            refused + ":4: bogus\n" + refused +
                ":1: LET x=1 (the variable \"x\" is not declared (CHARVARIABLE, NUMVARIABLE or "
                "REALVARIABLE): the runner refuses the script)\n" +
                refused + ":2: #INCLUDE \"absent.inc\" (the included file " +
                (std::filesystem::absolute(refused).parent_path() / "absent.inc").string() +
                " cannot be read)\n" + refused +
                ":3: GOTO \"nowhere\" (no label of this name: the runner refuses the "
                "script)\n");
  EXPECT_NE(Vxcheck({"--runner", "--format", "gcc", refused})
                .out.find(refused + ":3:7: error: no label of this name"),
            std::string::npos);
  EXPECT_EQ(Vxcheck({refused}).out, refused + ":4: bogus\n");
  Script("present.inc", "SLEEP 10\r\n");
  const std::string sound =
      Script("sound.ftp", ":top\r\n#INCLUDE \"present.inc\"\r\nGOTO \"top\"\r\n");
  r = Vxcheck({"--runner", sound});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}
