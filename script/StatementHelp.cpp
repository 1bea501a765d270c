#include "script/StatementHelp.h"

#include <array>

#include "script/CommandTable.h"
#include "script/CommandTemplates.h"
#include "script/StatementTable.h"

std::string_view StatementUsage(int command) {
  // Worked out once: completion asks for every command.
  static const std::array<std::string_view, kCommandCount> usages = [] {
    std::array<std::string_view, kCommandCount> found{};
    for (const std::string_view t : CommandTemplates()) {
      const int k = MatchCommand(t);
      if (k >= 0 && found[static_cast<std::size_t>(k)].empty()) {
        found[static_cast<std::size_t>(k)] = t;
      }
    }
    return found;
  }();
  if (command < 0 || command >= static_cast<int>(kCommandCount)) return {};
  return usages[static_cast<std::size_t>(command)];
}

bool IsSettingKeyword(int command) { return CommandTable[command].back() == '='; }

std::string_view StatementRole(int command) {
  return IsSettingKeyword(command) ? "a setting of the run" : "a statement";
}

std::string StatementHelpLine(int command) {
  std::string_view keyword = CommandTable[command];
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  std::string text = std::string(keyword) + " \u2014 " + std::string(StatementRole(command));
  if (StatementFor(command) == nullptr) text += " the runner does not carry out";
  std::string_view usage = StatementUsage(command);
  while (!usage.empty() && usage.back() == ' ') usage.remove_suffix(1);
  if (!usage.empty()) text += "\n" + std::string(usage);
  return text;
}
