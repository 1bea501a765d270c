#include <gtest/gtest.h>

#include <set>

#include "generate/WizardActivities.h"
#include "script/ClassifyLine.h"

namespace {

std::vector<std::string> Lines(int activity, std::string_view a, std::string_view b = {}) {
  return SubmitLines(activity, a, b).value_or(std::vector<std::string>{"(refused)"});
}

std::string Comment(int activity) {
  return "; " + std::string(WizardActivities()[static_cast<std::size_t>(activity)].listText);
}

}  // namespace

TEST(WizardActivities, SubmitWritesTheCommentAndTheLineOfTheTable) {
  const struct {
    int activity;
    const char* a;
    const char* b;
    const char* line;
  } cases[] = {
      {0, "/pub", "", "Remote-CD \"/pub\""},
      {1, "c:\\data", "", "Local-CD \"c:\\data\""},
      {1, "\"c:\\my data\"", "", "Local-CD \"c:\\my data\""},  // already quoted: as typed
      {2, "", "", "ASCII"},
      {7, "", "", "FORCEUPPEROFF"},
      {8, "c:\\data\\a.txt", "", "send \"c:\\data\\a.txt\" \"a.txt\""},
      {8, "/home/u/a.txt", "", "send \"/home/u/a.txt\" \"a.txt\""},
      {8, "\"c:\\my data\\a.txt\"", "", "send \"c:\\my data\\a.txt\" \"a.txt\""},
      {8, "a.txt", "b.txt", "send \"a.txt\" \"b.txt\""},
      {9, "/pub/a.txt", "", "get \"/pub/a.txt\" \"a.txt\""},
      {9, "x", "\"c:\\in x\\y\"", "get \"x\" \"c:\\in x\\y\""},
      {11, "\"c:\\a b\"", "", "Local-Delete \"c:\\a b\""},
      {12, "old", "new", "Remote-Rename \"old\" \"new\""},
      {13, "\"c:\\o\"", "n", "Local-Rename \"c:\\o\" \"n\""},
      {16, "job.sh", "", "Local-ExecAndWait \"job.sh\""},
      {17, "\"c:\\*.txt\"", "\"/in\"", "SendIfNewer \"c:\\*.txt\" \"/in\""},
      {22, "/r/*", "l", "GetTree \"/r/*\" \"l\""},
      {24, "10", "", "WaitSeconds \"10\""},
      {24, "7.9", "", "WaitSeconds \"7\""},
      {28, "Jump1", "", ":Jump1"},
      {29, "Jump1", "", " Goto \"Jump1\""},
      {30, "<Auto Detect>", "", " ServerType=\"<Auto Detect>\""},
      {31, "", "", "ALLPARAMS \"%%ALLPAR%%\" \"%%NAMEPAR%%\""},
      {35, "r", "l", "Append-Get \"r\" \"l\""},
      // Every other activity once: as typed or without its own quotes, as its row says.
      {3, "", "", "BINARY"},
      {4, "", "", "FORCELOWERON"},
      {5, "", "", "FORCEUPPERON"},
      {6, "", "", "FORCELOWEROFF"},
      {10, "\"/a\"", "", "Remote-Delete \"\"/a\"\""},
      {14, "run.sh", "", "Remote-Exec \"run.sh\""},
      {15, "\"my job\"", "", "Local-Exec \"my job\""},
      {18, "\"*.log\"", "/old", "SendIfOlder \"*.log\" \"/old\""},
      {19, "/in/*", "\"c:\\in\"", "GetIfNewer \"/in/*\" \"c:\\in\""},
      {20, "/in/*", "l", "GetIfOlder \"/in/*\" \"l\""},
      {21, "\"c:\\out\\*\"", "/up", "SendTree \"c:\\out\\*\" \"/up\""},
      {23, "\"ready.flag\"", "", "WaitForFile \"ready.flag\""},
      {25, "\"new dir\"", "", "Local-MD \"new dir\""},
      {26, "/up/new", "", "Remote-MD \"/up/new\""},
      {27, "a*", "\"b\"", "Local-Copy \"a*\" \"b\""},
      {32, "big.iso", "/big.iso", "Resume-Send \"big.iso\" \"/big.iso\""},
      {33, "/big.iso", "big.iso", "Resume-Get \"/big.iso\" \"big.iso\""},
      {34, "log", "/all.log", "Append-Send \"log\" \"/all.log\""},
  };
  std::set<int> covered;
  for (const auto& c : cases) {
    covered.insert(c.activity);
    EXPECT_EQ(Lines(c.activity, c.a, c.b), (std::vector<std::string>{Comment(c.activity), c.line}))
        << "activity " << c.activity;
  }
  EXPECT_EQ(covered.size(), static_cast<std::size_t>(kWizardActivityCount));
  EXPECT_EQ(Comment(28), "; Add a \"Jump-To-Label\"");
}

TEST(WizardActivities, AFailedGuardAppendsNothing) {
  EXPECT_FALSE(SubmitLines(0, "", ""));
  EXPECT_FALSE(SubmitLines(8, "", "b"));
  EXPECT_FALSE(SubmitLines(12, "a", ""));
  EXPECT_FALSE(SubmitLines(13, "", "b"));
  EXPECT_FALSE(SubmitLines(24, "0", ""));
  EXPECT_FALSE(SubmitLines(24, "0.5", ""));
  EXPECT_FALSE(SubmitLines(36, "a", "b"));
  EXPECT_TRUE(SubmitLines(17, "a", ""));
}

TEST(WizardActivities, EveryLineIsOneTheScriptLanguageKnows) {
  for (int activity = 0; activity < kWizardActivityCount; ++activity) {
    const std::vector<std::string> lines = Lines(activity, activity == 24 ? "5" : "x", "y");
    ASSERT_EQ(lines.size(), 2u) << activity;
    EXPECT_EQ(ClassifyLine(lines[0]).kind, LineKind::Comment) << activity;
    const LineKind kind = ClassifyLine(lines[1]).kind;
    EXPECT_TRUE(kind == LineKind::Statement || kind == LineKind::Label) << lines[1];
  }
}

TEST(WizardActivities, FieldsFillThemselvesFromTheFirstField) {
  EXPECT_EQ(AutoFill(8, "\"c:\\my data\\a.txt\"", "typed"), "a.txt");
  EXPECT_EQ(AutoFill(9, "/pub/a.txt", "typed"), "a.txt");
  EXPECT_EQ(AutoFill(13, "\"c:\\old.txt\"", ""), "c:\\old.txt");
  EXPECT_EQ(AutoFill(13, "c:\\old.txt", "kept"), std::nullopt);
  EXPECT_EQ(AutoFill(0, "x", ""), std::nullopt);
  EXPECT_TRUE(ActivityEmptiesItsFields(16));
  EXPECT_FALSE(ActivityEmptiesItsFields(17));
  EXPECT_EQ(FocusOf(2), ActivityFocus::SubmitButton);
  EXPECT_EQ(FocusOf(31), ActivityFocus::Unchanged);
  EXPECT_EQ(FocusOf(8), ActivityFocus::FirstField);
}
