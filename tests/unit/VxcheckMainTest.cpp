#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/VxcheckMain.h"

using namespace std::string_literals;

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

Outcome Vxcheck(std::vector<std::string> args, const std::string& input = {}) {
  args.insert(args.begin(), "Vxcheck");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  FILE* in = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  int code = VxcheckMain(static_cast<int>(argv.size()), argv.data(), out, err, in);
  std::fclose(in);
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
  for (const std::string& file : {fifo, std::string("/dev/zero")}) {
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
                         "\"caf\xC3\xA9\"\n" +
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
                ":3: GOTO \"nowhere\" (GOTO finds no label \"NOWHERE\": the runner refuses "
                "the script)\n");
  EXPECT_NE(Vxcheck({"--runner", "--format", "gcc", refused})
                .out.find(refused + ":3:7: error: GOTO finds no label \"NOWHERE\""),
            std::string::npos);
  EXPECT_EQ(Vxcheck({refused}).out, refused + ":4: bogus\n");
  Script("present.inc", "SLEEP 10\r\n");
  const std::string sound =
      Script("sound.ftp", ":top\r\n#INCLUDE \"present.inc\"\r\nGOTO \"top\"\r\n");
  r = Vxcheck({"--runner", sound});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Vxcheck, ReadsStandardInputAsAScript) {
  const std::string text = "connect\r\nbogus\r\nLET x=\"1\"\r\n";
  Outcome r = Vxcheck({"--all", "-"}, text);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "<stdin>:2: bogus\n");
  EXPECT_EQ(Vxcheck({"-"}, "connect\r\n").code, 0);
  EXPECT_EQ(Vxcheck({"-"}, "").code, 0);
  // A NUL byte ends the text here too.
  r = Vxcheck({"--all", "-"}, std::string("get \"a\0b\"\r\nbogus\r\n", 19));
  EXPECT_EQ(r.out, "<stdin>:1: get \"a (a NUL byte: the text after it is not read)\n");

  // Named, the script's relative includes are looked for beside that name.
  const std::string folder = ::testing::TempDir() + "/stdin-home";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/decl.inc", std::ios::binary) << "CHARVARIABLE x\r\n";
  r = Vxcheck({"--runner", "--stdin-name", folder + "/main.ftp", "-"},
              "#INCLUDE \"decl.inc\"\r\n#INCLUDE \"gone.inc\"\r\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, folder + "/main.ftp:2: #INCLUDE \"gone.inc\" (the included file " + folder +
                       "/gone.inc cannot be read)\n");
  EXPECT_EQ(Vxcheck({"--stdin-name"}).code, 2);
}

TEST(Vxcheck, WalksFoldersForScriptsInOrderWithoutLooping) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(::testing::TempDir()) / "walk";
  fs::remove_all(root);
  fs::create_directories(root / "b" / "deep");
  fs::create_directories(root / "a");
  fs::create_directories(root / "other");
  auto write = [](const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  };
  write(root / "b" / "deep" / "z.ftp", "bogus 1\r\n");
  write(root / "b" / "a.ftp", "bogus 2\r\n");
  write(root / "a" / "x.ftp", "bogus 3\r\n");
  write(root / "a" / "notes.txt", "bogus\r\n");
  write(root / "a" / "x.ftp.bak", "bogus\r\n");
  write(root / "other" / "linked.ftp", "bogus 4\r\n");
  write(root / "top.ftp", "connect\r\n");
  // A link back up, and a link to a folder outside the walked part: the first is not walked
  // again, the second is walked once.
  fs::create_directory_symlink("..", root / "a" / "up");
  fs::create_directory_symlink(root / "other", root / "b" / "elsewhere");
  fs::remove_all(root / "other-link");
  const std::string r = root.string();
  const Outcome walked = Vxcheck({r});
  EXPECT_EQ(walked.code, 1) << walked.err;
  EXPECT_EQ(walked.err, "");
  EXPECT_EQ(walked.out, r + "/a/x.ftp:1: bogus 3\n" + r + "/b/a.ftp:1: bogus 2\n" + r +
                            "/b/deep/z.ftp:1: bogus 1\n" + r +
                            "/b/elsewhere/linked.ftp:1: bogus 4\n");
  // A dangling link named like a script is reported as unreadable, the rest still checked.
  fs::create_symlink(root / "gone", root / "b" / "dangling.ftp");
  const Outcome dangling = Vxcheck({r});
  EXPECT_EQ(dangling.code, 2);
  EXPECT_NE(dangling.err.find("dangling.ftp"), std::string::npos) << dangling.err;
  EXPECT_NE(dangling.out.find("/b/deep/z.ftp:1: bogus 1\n"), std::string::npos);
  fs::remove(root / "b" / "dangling.ftp");

  // Folders nested past the bound are refused, not walked down for ever.
  fs::path deep = root / "nest";
  for (int i = 0; i < 70; ++i) deep /= "n";
  fs::create_directories(deep);
  const Outcome nested = Vxcheck({(root / "nest").string()});
  EXPECT_EQ(nested.code, 2);
  EXPECT_NE(nested.err.find("deeper than"), std::string::npos) << nested.err;
  fs::remove_all(root);
}

// Script text is Windows-1252: reports are UTF-8 in every format, control characters and the
// code page's undefined bytes escaped; a file name that is not UTF-8 keeps its bytes in text
// formats and is escaped where UTF-8 is a must.
TEST(Vxcheck, ReportsAreUtf8) {
  const std::string odd = ::testing::TempDir() + "/na\xEFve.ftp";
  std::ofstream(odd, std::ios::binary) << "bogus \x80\x81\xE9\x1b\r\n";
  Outcome r = Vxcheck({odd});
  EXPECT_EQ(r.out, odd + ":1: bogus \xE2\x82\xAC\\x81\xC3\xA9\\x1b\n");
  r = Vxcheck({"--format", "json", odd});
  const nlohmann::json found = nlohmann::json::parse(r.out);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["file"], ::testing::TempDir() + "/na\\xefve.ftp");
  EXPECT_EQ(found[0]["text"], "bogus \xE2\x82\xAC\\x81\xC3\xA9\\x1b");
  std::remove(odd.c_str());
}

TEST(Vxcheck, EveryFindingHasARuleId) {
  const std::string script =
      Script("rules.ftp",
             "bogus\r\nDIALENTRY=\"x\"\r\nSENDEMAIL \"a\"\r\nGOTO \"none\"\r\n"
             ":top\r\nGOTO \"top\"\r\nget \"a\0\"\r\n"s);
  const Outcome r = Vxcheck({"--all", "--runner", "--format", "json", script});
  std::vector<std::string> rules;
  for (const nlohmann::json& f : nlohmann::json::parse(r.out)) rules.push_back(f["rule"]);
  EXPECT_EQ(rules,
            (std::vector<std::string>{"VX001", "VX002", "VX003", "VXR001", "VXR005", "VXW001"}))
      << r.out;
}

TEST(Vxcheck, PrintsItsVersion) {
  const Outcome r = Vxcheck({"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("Vxcheck 2.", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
}

// SARIF 2.1.0 as code scanning reads it: the fields the schema requires, each result's rule among
// the driver's, positions from 1, URIs relative to the working folder.
TEST(Vxcheck, WritesSarif) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "sarif dir";
  fs::create_directories(folder);
  std::ofstream(folder / "s.ftp", std::ios::binary)
      << "connect\r\n  bogus \"caf\xE9\"\r\nCHARVARIABLE v\r\n:top\r\nGOTO \"top\"\r\nGOTO \"a\" "
         "\"b\"\r\n";
  const fs::path before = fs::current_path();
  fs::current_path(folder.parent_path());
  const Outcome r =
      Vxcheck({"--all", "--runner", "--format", "sarif", "sarif dir/s.ftp", "sarif dir/none.ftp"});
  fs::current_path(before);
  EXPECT_EQ(r.code, 2);
  const nlohmann::json log = nlohmann::json::parse(r.out);
  // The log against the SARIF 2.1.0 JSON schema, by Python's jsonschema, formats (URIs) checked.
  const std::string sarif = Script("log.sarif", r.out);
  const std::string validate =
      "/usr/bin/python3 -c 'import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft4Validator(schema, format_checker=jsonschema.FormatChecker())"
      ".validate(json.load(open(sys.argv[2])))' " VX_FIXTURES "/sarif-schema-2.1.0.json " +
      sarif;
  EXPECT_EQ(std::system(validate.c_str()), 0) << r.out;
  EXPECT_EQ(log["version"], "2.1.0");
  ASSERT_TRUE(log["runs"].is_array());
  ASSERT_EQ(log["runs"].size(), 1u);
  const nlohmann::json& run = log["runs"][0];
  const nlohmann::json& driver = run["tool"]["driver"];
  EXPECT_EQ(driver["name"], "Vxcheck");
  EXPECT_TRUE(driver["version"].is_string());
  std::vector<std::string> ids;
  for (const nlohmann::json& rule : driver["rules"]) {
    ASSERT_TRUE(rule["id"].is_string());
    EXPECT_TRUE(rule["shortDescription"]["text"].is_string());
    ids.push_back(rule["id"]);
  }
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  ASSERT_EQ(run["results"].size(), 3u) << r.out;
  struct Expected {
    std::string rule, level;
    int line, column;
  };
  const Expected expected[] = {
      {"VX001", "error", 2, 3}, {"VXW001", "warning", 5, 1}, {"VXR002", "error", 6, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    const nlohmann::json& result = run["results"][i];
    EXPECT_EQ(result["ruleId"], expected[i].rule) << result;
    EXPECT_EQ(ids.at(result["ruleIndex"].get<std::size_t>()), result["ruleId"]);
    EXPECT_EQ(result["level"], expected[i].level);
    EXPECT_TRUE(result["message"]["text"].is_string());
    const nlohmann::json& location = result["locations"][0]["physicalLocation"];
    EXPECT_EQ(location["artifactLocation"]["uri"], "sarif%20dir/s.ftp");
    EXPECT_EQ(location["artifactLocation"]["uriBaseId"], "%SRCROOT%");
    EXPECT_EQ(location["region"]["startLine"], expected[i].line);
    EXPECT_EQ(location["region"]["startColumn"], expected[i].column);
  }
  EXPECT_EQ(run["results"][0]["locations"][0]["physicalLocation"]["region"]["snippet"]["text"],
            "  bogus \"caf\xC3\xA9\"");
  const std::string root = run["originalUriBaseIds"]["%SRCROOT%"]["uri"];
  EXPECT_EQ(root.rfind("file:///", 0), 0u);
  EXPECT_EQ(root.back(), '/');
  // The file that could not be read fails the run, with its name.
  const nlohmann::json& invocation = run["invocations"][0];
  EXPECT_EQ(invocation["executionSuccessful"], false);
  EXPECT_NE(invocation["toolExecutionNotifications"][0]["message"]["text"].get<std::string>().find(
                "none.ftp"),
            std::string::npos);
  fs::remove_all(folder);
}

// Checkstyle XML read back by Python's XML parser: each checked file, each error with its rule,
// markup in messages and names escaped.
TEST(Vxcheck, WritesCheckstyleThatAnXmlParserReads) {
  const std::string clean = Script("clean.ftp", "connect\r\n");
  const std::string bad = Script("a&b<\"c'>.ftp", "bogus\r\n#INCLUDE \"<&'>.inc\"\r\n");
  const Outcome r = Vxcheck({"--all", "--runner", "--format", "checkstyle", clean, bad});
  EXPECT_EQ(r.code, 1);
  const std::string xml = Script("checkstyle.xml", r.out);
  const std::string listing = ::testing::TempDir() + "/checkstyle.txt";
  const std::string command =
      "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
      "root = E.parse(sys.argv[1]).getroot()\n"
      "assert root.tag == \"checkstyle\"\n"
      "for f in root:\n"
      "  print(\"file\", f.get(\"name\"))\n"
      "  for e in f: print(e.tag, e.get(\"line\"), e.get(\"column\"), e.get(\"severity\"), "
      "e.get(\"source\"), e.get(\"message\"))' " +
      xml + " > " + listing;
  ASSERT_EQ(std::system(command.c_str()), 0) << r.out;
  std::ifstream in(listing);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string included = (std::filesystem::absolute(bad).parent_path() / "<&'>.inc").string();
  EXPECT_EQ(read, "file " + clean + "\nfile " + bad +
                      "\nerror 1 1 error VX001 no command of the language begins this line\n"
                      "error 2 1 error VXR007 the included file " +
                      included + " cannot be read\n");
  std::remove(bad.c_str());
}
