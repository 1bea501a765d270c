#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
