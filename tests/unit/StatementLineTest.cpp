#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "script/ClassifyLine.h"
#include "script/CommandTemplates.h"
#include "script/StatementLine.h"
#include "std/TrimControl.h"
#include "tests/support/HostileValues.h"

namespace {

using namespace std::string_literals;

// The line, or "refused: " and the field and reason.
std::string Written(const std::function<std::string()>& write) {
  try {
    return write();
  } catch (const RefusedValue& refused) {
    EXPECT_EQ(std::string(refused.what()),
              refused.Field() + " cannot go into the script: " + refused.Reason());
    return "refused: " + refused.Field() + ": " + refused.Reason();
  }
}

std::string Argument(std::string_view value, ValueForm form = ValueForm::Quoted) {
  return Written([&] { return StatementLine("Remote-CD", {{"Dir:", value, form}}); });
}

}  // namespace

TEST(StatementLine, EachFormWritesTheValueOrRefusesItNamingTheField) {
  const struct {
    std::string value;
    ValueForm form;
    std::string line;
  } cases[] = {
      {"/pub", ValueForm::Quoted, R"(Remote-CD "/pub")"},
      {"", ValueForm::Quoted, R"(Remote-CD "")"},
      {" a  b ", ValueForm::Quoted, R"(Remote-CD " a  b ")"},
      {"%%Param1%% $x `y` [1]", ValueForm::Quoted, R"(Remote-CD "%%Param1%% $x `y` [1]")"},
      {"a\xFF\x81", ValueForm::Quoted, "Remote-CD \"a\xFF\x81\""},
      // The user's own pair of quotes around the whole value stays as typed.
      {R"("/a")", ValueForm::Quoted, R"(Remote-CD ""/a"")"},
      {R"(a"b)", ValueForm::Quoted,
       "refused: Dir:: it holds a double quote, which would end its argument"},
      {R"(")", ValueForm::Quoted,
       "refused: Dir:: it holds a double quote, which would end its argument"},
      {R"("a" "b")", ValueForm::Quoted,
       "refused: Dir:: it holds a double quote, which would end its argument"},
      {"a\r\nb", ValueForm::Quoted, "refused: Dir:: it holds a line break (CR)"},
      {"a\rb", ValueForm::Bare, "refused: Dir:: it holds a line break (CR)"},
      {"a\nb", ValueForm::SettingQuoted, "refused: Dir:: it holds a line break (LF)"},
      {"a\0b"s, ValueForm::AsTyped, "refused: Dir:: it holds a NUL character"},
      {R"("c:\my data")", ValueForm::AsTyped, R"(Remote-CD "c:\my data")"},
      {R"("open end)", ValueForm::AsTyped, R"(Remote-CD "open end)"},
      {R"("a" "b")", ValueForm::AsTyped, "refused: Dir:: it does not read as one quoted argument"},
      {R"("a"b)", ValueForm::AsTyped, "refused: Dir:: it does not read as one quoted argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(Argument(c.value, c.form), c.line) << c.value;

  // A setting keeps quotes inside its value: the runner reads it up to the last quote.
  EXPECT_EQ(SettingLine("Host", {"Host:", "127.0.0.1\"", ValueForm::SettingQuoted}),
            "Host=\"127.0.0.1\"\"");
  EXPECT_EQ(SettingLine("Timeout", {"Timeout:", "60", ValueForm::Bare}), "Timeout=60");
  EXPECT_EQ(SettingLine(" ServerType", {"Type:", "<Auto Detect>", ValueForm::SettingQuoted}),
            " ServerType=\"<Auto Detect>\"");
  EXPECT_EQ(LabelLine({"Label:", "Jump \"1\"", ValueForm::Bare}), ":Jump \"1\"");
  EXPECT_THROW(LabelLine({"Label:", "J\nconnect", ValueForm::Bare}), RefusedValue);
  // Fixed text around a value is part of its argument; only the value is checked.
  EXPECT_EQ(StatementLine("Message", {{"Dir:", "/in", ValueForm::Quoted, "to '", "' !"}}),
            "Message \"to '/in' !\"");
  // The first refused argument is named, and nothing is written.
  try {
    StatementLine("get", {{"Remote:", "ok"}, {"Local:", "x\"y"}});
    ADD_FAILURE() << "a quote inside the second argument was written";
  } catch (const RefusedValue& refused) {
    EXPECT_EQ(refused.Field(), "Local:");
  }
}

// Whatever is written reads back, through the language's own classification and the runner's
// splitting, as one statement of the keyword with exactly the value.
TEST(StatementLine, WhatIsWrittenReadsBackAsTheValue) {
  const int remoteCd = ClassifyLine("Remote-CD \"x\"").command;
  const int host = ClassifyLine("Host=\"x\"").command;
  for (const HostileValue& v : HostileValues()) {
    const bool breaks = v.expect == Expect::Refused;
    const std::string argument = Argument(v.utf8);
    if (breaks || v.expect == Expect::Quote) {
      EXPECT_EQ(argument.rfind("refused: Dir:: ", 0), 0u) << v.name;
    } else {
      EXPECT_EQ(Shapes({argument}), (std::vector<LineShape>{{LineKind::Statement, remoteCd}}));
      EXPECT_EQ(ArgumentsOf(argument), std::vector<std::string>{v.utf8}) << v.name;
    }
    const std::string setting = Written([&] {
      return SettingLine("Host", {"Host:", v.utf8, ValueForm::SettingQuoted});
    });
    if (breaks) {
      EXPECT_EQ(setting.rfind("refused: Host:: ", 0), 0u) << v.name;
    } else {
      EXPECT_EQ(Shapes({setting}), (std::vector<LineShape>{{LineKind::Statement, host}}));
      EXPECT_EQ(SettingValueOf(setting), v.utf8) << v.name;
    }
  }
}

// The command templates, their placeholders filled with each hostile value through the writer:
// refused, or the template's statement with exactly the values as its arguments.
TEST(StatementLine, CommandTemplatesFilledWithHostileValues) {
  int filled = 0;
  for (const std::string_view t : CommandTemplates()) {
    const LineClass kind = ClassifyLine(t);
    ASSERT_EQ(kind.kind, LineKind::Statement) << t;
    const std::string_view keyword = CommandTable[static_cast<std::size_t>(kind.command)];
    const std::string rest(TrimControl(t.substr(keyword.size())));
    const std::vector<std::string> placeholders = SplitArguments(rest);
    const bool setting = keyword.back() == '=';
    const bool quotedPlaceholders =
        !rest.empty() && rest.front() == '"' &&
        std::all_of(placeholders.begin(), placeholders.end(),
                    [](const std::string& p) { return !p.empty() && p.front() == '<'; });
    if (!setting && !quotedPlaceholders) continue;  // IF, ALLPARAMS, LET, INPUT: forms of their own
    ++filled;
    const std::string head(
        TrimControl(keyword.substr(0, setting ? keyword.size() - 1 : keyword.size())));
    for (const HostileValue& v : HostileValues()) {
      const std::string line = Written([&] {
        if (setting) return SettingLine(head, {"value", v.utf8, ValueForm::SettingQuoted});
        std::vector<ScriptValue> values(placeholders.size(), ScriptValue{"value", v.utf8});
        return StatementLine(head, values);
      });
      const bool refused = v.expect == Expect::Refused || (!setting && v.expect == Expect::Quote);
      ASSERT_EQ(line.rfind("refused: ", 0) == 0, refused) << t << " / " << v.name;
      if (refused) continue;
      EXPECT_EQ(Shapes({line}), (std::vector<LineShape>{{LineKind::Statement, kind.command}}));
      if (setting) {
        EXPECT_EQ(SettingValueOf(line), v.utf8) << t;
      } else {
        EXPECT_EQ(ArgumentsOf(line), std::vector<std::string>(placeholders.size(), v.utf8)) << t;
      }
    }
  }
  EXPECT_EQ(filled, 49);  // every template with settings or quoted placeholders
}
