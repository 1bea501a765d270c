#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "runner/DialUp.h"
#include "runner/Expression.h"
#include "runner/Program.h"
#include "runner/RemoteListing.h"
#include "runner/RunLog.h"
#include "script/CommandTable.h"
#include "script/Condition.h"
#include "script/LogName.h"
#include "script/ScriptArgs.h"
#include "script/StatementTable.h"

namespace fs = std::filesystem;

namespace {

std::string ErrorOf(const std::vector<std::string>& lines, const std::string& file = "/tmp/x.ftp") {
  try {
    CompileLines(lines, file);
  } catch (const ScriptError& e) {
    return e.what();
  }
  return {};
}

double Eval(const std::string& text) {
  return EvaluateExpression(text, [](std::string_view name) -> std::optional<double> {
    if (name == "count") return 7;
    return std::nullopt;
  });
}

}  // namespace

TEST(RunnerLanguage, SplitsQuotedAndBareArguments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitArguments(R"("a b"  "c")"), (V{"a b", "c"}));
  EXPECT_EQ(SplitArguments("755  \"x.dat\""), (V{"755", "x.dat"}));
  EXPECT_EQ(SplitArguments("\"\" bare\t\"open end"), (V{"", "bare", "open end"}));
  EXPECT_TRUE(SplitArguments("   ").empty());
}

TEST(RunnerLanguage, SubstitutesKnownNamesOnly) {
  const NameLookup lookup = [](std::string_view name) -> std::optional<std::string> {
    if (name == "Param1") return "/tmp/a b.txt";
    if (name == "EMPTY") return "";
    return std::nullopt;
  };
  EXPECT_EQ(Substitute("send \"%%Param1%%\"", lookup), "send \"/tmp/a b.txt\"");
  EXPECT_EQ(Substitute("[%%EMPTY%%]", lookup), "[]");
  EXPECT_EQ(Substitute("100%% of %%Param1%%", lookup), "100%% of /tmp/a b.txt");
  EXPECT_EQ(Substitute("%%unknown%% stays", lookup), "%%unknown%% stays");
}

TEST(RunnerLanguage, EvaluatesArithmetic) {
  EXPECT_DOUBLE_EQ(Eval("1 + 2 * 3"), 7);
  EXPECT_DOUBLE_EQ(Eval("(1 + 2) * 3"), 9);
  EXPECT_DOUBLE_EQ(Eval("count / 2 - -1"), 4.5);
  EXPECT_DOUBLE_EQ(Eval("2.5*2"), 5);
  for (const char* bad : {"1 / 0", "(1 + 2", "1 +", "nosuch + 1", "1 2", ""}) {
    EXPECT_THROW(Eval(bad), ExpressionError) << bad;
  }
}

TEST(RunnerLanguage, ReadsConditions) {
  using K = Condition::Kind;
  struct Case {
    const char* text;
    K kind;
    bool negate;
    const char* left;
    const char* right;
  };
  for (const Case& c : {
           Case{"success then", K::Success, false, "", ""},
           Case{"\"success\" THEN", K::Success, false, "", ""},
           Case{"not success", K::Success, true, "", ""},
           Case{"REMOTE-EXISTS(\"/pub/a b.txt\") THEN", K::RemoteExists, false, "/pub/a b.txt", ""},
           Case{"local-exists(\"c.txt\")then", K::LocalExists, false, "c.txt", ""},
           Case{"\"%%x%%\"=\"abc\" then", K::Equal, false, "%%x%%", "abc"},
           Case{"%%Param1%% <> \"\" THEN", K::NotEqual, false, "%%Param1%%", ""},
       }) {
    SCOPED_TRACE(c.text);
    const Condition parsed = ParseCondition(c.text);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.negate, c.negate);
    EXPECT_EQ(parsed.left, c.left);
    EXPECT_EQ(parsed.right, c.right);
  }
  for (const char* bad : {"", "then", "maybe then", "remote-exists(\"x\"", "\"a\" = ", "\"open"}) {
    EXPECT_THROW(ParseCondition(bad), ConditionError) << bad;
  }
}

TEST(RunnerLanguage, LinksBlocksJumpsAndRepeats) {
  const Program p =
      CompileLines({"; a comment", "if success then", "  message \"a\"", "else", "  goto \"Done\"",
                    "endif", ":Done", "ALLPARAMS \"%%ALLPAR%%\" \"%%NAMEPAR%%\"",
                    "allparams local-copy \"%%ALLPAR%%\" \"/tmp\""},
                   "/tmp/x.ftp");
  ASSERT_EQ(p.code.size(), 8u);
  EXPECT_EQ(p.code[0].jump, 3);  // IF fails: into the ELSE branch
  EXPECT_EQ(p.code[2].jump, 5);  // ELSE: past ENDIF
  EXPECT_EQ(p.code[3].jump, 5);  // GOTO: the label
  EXPECT_EQ(p.code[0].line, 2);
  EXPECT_EQ(p.code[6].innerArguments, "\"%%ALLPAR%%\" \"%%NAMEPAR%%\"");
  EXPECT_EQ(p.code[7].innerArguments, "\"%%ALLPAR%%\" \"/tmp\"");
}

TEST(RunnerLanguage, RefusesScriptsItCannotRun) {
  struct Case {
    std::vector<std::string> lines;
    const char* reason;
  };
  for (const Case& c : std::vector<Case>{
           {{"connect", "zip"}, "x.ftp:2: \"ZIP\" is not supported by this runner"},
           {{"sendemail"}, "not supported by this runner"},
           {{"hello world"}, "x.ftp:1: no command of the language begins this line"},
           {{"if success then"}, "IF without ENDIF"},
           {{"endif"}, "ENDIF without IF"},
           {{"else"}, "ELSE without IF"},
           {{"if success then", "else", "else", "endif"}, "a second ELSE"},
           {{"goto \"Nowhere\""}, "GOTO finds no label \"NOWHERE\""},
           {{":A", ":a"}, "defined twice"},
           {{"if maybe then", "endif"}, "is not a condition"},
           {{"let x=\"1\""}, "\"x\" is not declared"},
           {{"input y \"?\""}, "\"y\" is not declared"},
           {{"allparams goto \"x\""}, "ALLPARAMS cannot repeat GOTO"},
           {{"allparams zip"}, "not supported"},
           {{"allparams numvariable"}, "ALLPARAMS cannot repeat NUMVARIABLE"},
           {{"allparams let n=\"1\""}, "\"n\" is not declared"},
           {{"#include \"/nonexistent/other.ftp\""}, "cannot be read"},
       }) {
    SCOPED_TRACE(c.reason);
    const std::string error = ErrorOf(c.lines);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  EXPECT_EQ(ErrorOf({"numvariable n", "let n=\"n + 1\"", "charvariable \"s\"", "input s \"?\""}),
            "");
}

TEST(RunnerLanguage, IncludesRelativeToTheIncludingScriptAndRefusesCycles) {
  const fs::path dir = fs::temp_directory_path() / ("vx-include-" + std::to_string(getpid()));
  fs::create_directories(dir / "lib");
  auto write = [&dir](const char* name, const char* text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  write("main.ftp", "connect\r\n#INCLUDE \"lib/a.ftp\"\r\ndisconnect\r\n");
  write("lib/a.ftp", "message \"a\"\r\n#include \"b.ftp\"\r\n");
  write("lib/b.ftp", "message \"b\"\r\n");
  const Program p = LoadProgram((dir / "main.ftp").string());
  ASSERT_EQ(p.code.size(), 4u);
  EXPECT_EQ(fs::path(p.code[2].file).filename(), "b.ftp");
  EXPECT_EQ(p.code[2].line, 1);
  EXPECT_EQ(p.code[3].text, "disconnect");

  write("lib/b.ftp", "#include \"../main.ftp\"\r\n");
  try {
    LoadProgram((dir / "main.ftp").string());
    ADD_FAILURE() << "a cycle was accepted";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("b.ftp:1: "), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("includes itself"), std::string::npos) << e.what();
  }

  // A chain deeper than the limit.
  for (int i = 0; i <= kMaxIncludeDepth; ++i) {
    write(("d" + std::to_string(i) + ".ftp").c_str(),
          ("#include \"d" + std::to_string(i + 1) + ".ftp\"\r\n").c_str());
  }
  write(("d" + std::to_string(kMaxIncludeDepth + 1) + ".ftp").c_str(), "connect\r\n");
  EXPECT_THROW(LoadProgram((dir / "d0.ftp").string()), ScriptError);
  write(("d" + std::to_string(kMaxIncludeDepth) + ".ftp").c_str(), "connect\r\n");
  EXPECT_NO_THROW(LoadProgram((dir / "d0.ftp").string()));
  fs::remove_all(dir);
}

TEST(RunnerLanguage, ReadsListings) {
  const std::vector<RemoteEntry> mlsd = ParseMlsd(
      "type=cdir;modify=20261222003000; .\r\n"
      "type=file;size=12;modify=20261222003000;perm=r; a b.txt\r\n"
      "type=dir;modify=20260101000000; sub\r\n"
      // proftpd's link: its own size and the mode of every link.
      "modify=20270102100300;size=5;type=file;UNIX.mode=0777; alias.bin\r\n"
      "size=7;type=file;UNIX.mode=0644; plain.bin\r\n");
  ASSERT_EQ(mlsd.size(), 4u);
  EXPECT_EQ(mlsd[2].size, -1);
  EXPECT_EQ(mlsd[2].mtime, 1798884180);
  EXPECT_EQ(mlsd[3].size, 7);
  EXPECT_EQ(mlsd[0].name, "a b.txt");
  EXPECT_EQ(mlsd[0].size, 12);
  EXPECT_EQ(mlsd[0].mtime, 1797899400);
  EXPECT_TRUE(mlsd[1].isDir);
  const std::vector<RemoteEntry> list = ParseUnixList(
      "total 2\r\n-rw-r--r--   1 u  g   1234 Dec 22 00:30 my file.txt\r\n"
      "drwxr-xr-x   2 u  g   4096 Jan  1  2026 folder\r\n"
      "lrwxrwxrwx   1 u  g      3 Jan  1  2026 link -> target\r\n");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "my file.txt");
  EXPECT_EQ(list[0].size, 1234);
  EXPECT_TRUE(list[1].isDir);
  EXPECT_EQ(list[2].name, "link");
  EXPECT_EQ(ParseFtpTime("2026122200300"), -1);
  EXPECT_EQ(FormatFtpTime(1797899400), "20261222003000");
}

TEST(RunnerLanguage, LogNamesAndMasking) {
  EXPECT_EQ(ScriptLogName("/s/daily.upload.ftp"), "/s/daily.upload.History.Txt");
  EXPECT_EQ(ScriptLogName("/s.d/plain"), "/s.d/plain.History.Txt");
  EXPECT_EQ(MaskedStatement("Password=\"secret\""), "Password=********");
  EXPECT_EQ(MaskedStatement("DIALLOGINPASSWORD=x"), "DIALLOGINPASSWORD=********");
  EXPECT_EQ(MaskedStatement("passwords.txt"), "passwords.txt");
  RunLog log("/nonexistent/folder/x.History.Txt", nullptr);
  EXPECT_FALSE(log.OpenError().empty());
  log.AddSecret("secret");
  log.AddSecret("pw");  // too short to mask everywhere
  EXPECT_EQ(log.Mask("a secret, secretsecret, pw"), "a ********, ****************, pw");
}

TEST(RunnerLanguage, FindsADefaultRoute) {
  const std::string header =
      "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n";
  EXPECT_TRUE(
      HasDefaultRoute(header + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"));
  EXPECT_FALSE(
      HasDefaultRoute(header + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"));
  EXPECT_FALSE(
      HasDefaultRoute(header + "ppp0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n"));
  EXPECT_FALSE(HasDefaultRoute(""));
}

TEST(StatementTable, EveryRowIsAKeywordOfTheLanguageOnce) {
  std::set<std::string_view> seen;
  std::set<StatementId> ids;
  for (const Statement& row : Statements()) {
    EXPECT_EQ(std::count(CommandTable.begin(), CommandTable.end(), row.keyword), 1) << row.keyword;
    EXPECT_TRUE(seen.insert(row.keyword).second) << row.keyword;
    EXPECT_TRUE(ids.insert(row.id).second) << row.keyword;
    // The id finds its row, and its row its keyword in the language's table.
    EXPECT_EQ(&StatementOf(row.id), &row) << row.keyword;
    EXPECT_EQ(CommandTable[static_cast<std::size_t>(CommandOf(row.id))], row.keyword);
    // A statement whose arguments are counted says what is missing.
    EXPECT_EQ(row.minArguments > 0, !row.missing.empty()) << row.keyword;
    // Only statements that move something show a size in a rehearsal.
    EXPECT_TRUE(row.shows == ShownSize::None || !row.rehearsal.empty()) << row.keyword;
  }
  // The other 68 keywords (mail, zip, registry, windows and the like) are refused before a run.
  EXPECT_EQ(seen.size(), 82u);
  int carried = 0;
  for (int command = 0; command < static_cast<int>(kCommandCount); ++command) {
    carried += StatementFor(command) != nullptr;
  }
  EXPECT_EQ(carried, 82);
}

TEST(RemoteListing, NamesUnsafeToUseHereAreRecognised) {
  for (const char* name : {"", ".", "..", "../x", "a/b", "/abs", "a\rb", "tab\there", "\x7F"}) {
    EXPECT_FALSE(UnsafeEntryName(name).empty()) << name;
  }
  for (const char* name : {"a.txt", "...", "..a", "name with blanks", "back\\slash", "\xE4"}) {
    EXPECT_EQ(UnsafeEntryName(name), "") << name;
  }
}

TEST(RemoteListing, NumbersOutOfRangeAreUnknown) {
  EXPECT_EQ(ParseSize("123"), 123);
  EXPECT_EQ(ParseSize("999999999999999999"), 999999999999999999);
  EXPECT_EQ(ParseSize("99999999999999999999"), -1);
  EXPECT_EQ(ParseSize("-5"), -1);
  EXPECT_EQ(ParseFtpTime("20261222003000"), 1797899400);
  EXPECT_EQ(ParseFtpTime("99991231235959"), kLatestFtpTime);
  for (const char* bad : {"19691231235959", "20261322003000", "20261200003000", "20261222246000",
                          "99999999999999999999", "2026122200300"}) {
    EXPECT_EQ(ParseFtpTime(bad), -1) << bad;
  }
  EXPECT_EQ(FormatFtpTime(1797899400), "20261222003000");
  EXPECT_EQ(FormatFtpTime(kLatestFtpTime + 1), "");
  EXPECT_EQ(FormatFtpTime(-1), "");
  const std::vector<RemoteEntry> listing =
      ParseMlsd("type=file;size=99999999999999999999;modify=99999999999999999999; x\r\n");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].size, -1);
  EXPECT_EQ(listing[0].mtime, -1);
}

TEST(RunLog, UrlPasswordsAreMaskedWhateverTheirLength) {
  EXPECT_EQ(MaskUrlPasswords("Host=\"ftp://joe:a@h:21\""), "Host=\"ftp://joe:********@h:21\"");
  // The rest of the reading of a URL is HostAddressTest's, beside the parser's.
}

TEST(Program, FindsTheNamesThatFeedAPassword) {
  const Program program =
      CompileLines({"charvariable A", "charvariable B", "charvariable C", "let B=\"%%Param2%%\"",
                    "let A=\"x%%B%%\"", "Password=%%A%%", "let C=\"%%Param1%%\"",
                    "message \"%%C%%\"", "allparams DialLoginPassword=%%NAMEPAR%%"},
                   "/tmp/x.ftp");
  EXPECT_EQ(program.secretNames, (std::set<std::string>{"A", "B", "PARAM2", "NAMEPAR"}));
}

TEST(RunnerLanguage, ListingTimesInBothForms) {
  const std::int64_t now = 1798502400;  // 2026-12-29 00:00:00 UTC
  const struct {
    const char* month;
    const char* day;
    const char* timeOrYear;
    std::int64_t expected;
  } cases[] = {
      {"Dec", "22", "06:52", 1797922320},  // 2026-12-22 06:52 UTC: this year
      {"Dec", "29", "10:00", 1798538400},  // within a day ahead: still this year
      {"Jan", "5", "08:00", 1767600000},   // 2026-01-05: earlier this year
      {"Dec", "31", "10:00", 1767175200},  // more than a day ahead: last year's
      {"Mar", "1", "2025", 1740787200},    // 2025-03-01 00:00 UTC
      {"feb", "29", "2024", 1709164800},   // any case of the month's name
      {"Foo", "1", "2025", -1},           {"Dec", "32", "2025", -1},
      {"Dec", "1", "25:00", -1},          {"Dec", "1", "1969", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseListTime(c.month, c.day, c.timeOrYear, now), c.expected)
        << c.month << " " << c.day << " " << c.timeOrYear;
  }
  const std::vector<RemoteEntry> entries =
      ParseUnixList("-rw-r--r--   1 ftp ftp  12 Mar  1  2025 a.txt\r\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].mtime, 1740787200);
  EXPECT_EQ(entries[0].size, 12);
}
