#include "script/StatementHelp.h"

#include "script/CommandTable.h"
#include "script/StatementCatalogue.h"

namespace {

bool InTable(int command) { return command >= 0 && command < static_cast<int>(kCommandCount); }

const KeywordRow& RowAt(int command) { return kCatalogue[static_cast<std::size_t>(command)]; }

std::string_view TrimmedEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view StatementUsage(int command) {
  return InTable(command) ? RowAt(command).menuTemplate : std::string_view();
}

bool IsSettingKeyword(int command) { return InTable(command) && RowAt(command).text.back() == '='; }

std::string_view StatementRole(int command) {
  return IsSettingKeyword(command) ? "a setting of the run" : "a statement";
}

std::string StatementHelpLine(int command) {
  if (!InTable(command)) return {};
  const KeywordRow& row = RowAt(command);
  std::string text =
      std::string(TrimmedEnd(row.text)) + " \u2014 " + std::string(StatementRole(command));
  if (!row.statement) text += " the runner does not carry out";
  const std::string_view usage = TrimmedEnd(row.menuTemplate);
  if (!usage.empty()) text += "\n" + std::string(usage);
  return text;
}
