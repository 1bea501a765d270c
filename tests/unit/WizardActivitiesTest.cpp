#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "generate/WizardActivities.h"
#include "script/ClassifyLine.h"
#include "script/StatementLine.h"
#include "tests/support/HostileValues.h"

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

// Every field of every activity, fed each hostile value (the other field ordinary): refused with
// the field's label named, or one comment and one line of the activity's statement with as many
// arguments as for ordinary values, the value whole inside one of them.
TEST(WizardActivities, HostileValuesAreRefusedOrStayInsideTheirArgument) {
  for (int activity = 0; activity < kWizardActivityCount; ++activity) {
    const WizardActivity& page = WizardActivities()[static_cast<std::size_t>(activity)];
    const auto ordinary = SubmitLines(activity, activity == 24 ? "5" : "x", "y");
    ASSERT_TRUE(ordinary) << activity;
    for (const bool second : {false, true}) {
      const ActivityField& field = second ? page.b : page.a;
      if (field.kind != ActivityFieldKind::Text && field.kind != ActivityFieldKind::FileBox &&
          field.kind != ActivityFieldKind::FolderBox) {
        continue;
      }
      for (const HostileValue& v : HostileValues()) {
        const std::string value = "<" + v.utf8 + ">";
        const std::string label = "\"" + std::string(field.label) + "\"";
        try {
          const auto lines = SubmitLines(activity, second ? "x" : value, second ? value : "y");
          ASSERT_TRUE(lines) << activity;
          EXPECT_TRUE(v.expect == Expect::Kept || (v.expect == Expect::Quote && activity == 28))
              << label << " took " << v.name;
          EXPECT_EQ(Shapes(*lines), Shapes(*ordinary)) << label << " / " << v.name;
          if (activity == 28) {
            EXPECT_EQ((*lines)[1], ":" + value);
            continue;
          }
          const std::vector<std::string> arguments = ArgumentsOf((*lines)[1]);
          EXPECT_EQ(arguments.size(), ArgumentsOf((*ordinary)[1]).size()) << (*lines)[1];
          EXPECT_NE(std::find(arguments.begin(), arguments.end(), value), arguments.end())
              << label << " / " << v.name << ": " << (*lines)[1];
        } catch (const RefusedValue& e) {
          EXPECT_NE(v.expect, Expect::Kept) << label << " refused " << v.name;
          EXPECT_EQ(e.Field(), label) << e.what();
        }
      }
    }
  }
}

// A name chosen with "..." holding a line end or a quote is not taken; any other is.
TEST(WizardActivities, ChosenNamesThatCannotBeArgumentsAreRefused) {
  for (const HostileValue& v : HostileValues()) {
    const std::string name = "/home/u/" + v.utf8 + ".txt";
    EXPECT_EQ(ChosenNameFault(name).has_value(), v.expect != Expect::Kept) << v.name;
    if (ChosenNameFault(name)) continue;
    // Taken, it goes through every file and folder box's page as one argument.
    const std::string boxed = name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
    for (const auto& [activity, inA] : {std::pair{1, true},
                                        {8, true},
                                        {9, false},
                                        {11, true},
                                        {13, true},
                                        {15, true},
                                        {16, true}}) {
      const auto lines = SubmitLines(activity, inA ? boxed : "x", inA ? "y" : boxed);
      ASSERT_TRUE(lines);
      EXPECT_EQ(StatementCount(*lines), 1);
      const std::vector<std::string> arguments = ArgumentsOf((*lines)[1]);
      EXPECT_NE(std::find(arguments.begin(), arguments.end(), name), arguments.end())
          << (*lines)[1];
    }
  }
  EXPECT_EQ(ChosenNameFault("/a/b\"\nc"), "it holds a double quote");
  EXPECT_EQ(ChosenNameFault("/a/b\nc"), "it holds a line break (LF)");
  EXPECT_EQ(ChosenNameFault("/a/b\u2029c"), "it holds a paragraph separator (U+2029)");
}
