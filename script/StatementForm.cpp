#include "script/StatementForm.h"

#include <algorithm>

#include "script/CommandTable.h"
#include "script/Condition.h"
#include "script/ScriptArgs.h"
#include "script/StatementCatalogue.h"
#include "std/TrimControl.h"

namespace {

std::string_view KeywordAt(int command) { return CommandTable[static_cast<std::size_t>(command)]; }

const KeywordRow& RowOf(StatementId id) {
  return kCatalogue[static_cast<std::size_t>(CommandOf(id))];
}

KeywordRole RoleOf(StatementId id) { return RowOf(id).role; }

std::string NotSupported(int command) {
  return "\"" + std::string(TrimControl(KeywordAt(command))) + "\" is not supported by this runner";
}

std::string FirstWord(std::string_view text) {
  const std::vector<std::string> args = SplitArguments(text);
  return args.empty() ? std::string() : args.front();
}

bool IsName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The name as written before it is upper-cased: LET's before its "=", INPUT's first word.
std::string_view AssignedName(StatementId id, std::string_view arguments, std::string& word) {
  if (RowOf(id).form == FormRule::NameBeforeEquals) {
    return TrimControl(arguments.substr(0, arguments.find('=')));
  }
  word = FirstWord(arguments);
  return TrimControl(word);
}

// What ALLPARAMS refuses to repeat, given the text after its keyword.
std::optional<std::string> RepeatFault(std::string_view inner) {
  if (inner.empty()) return "ALLPARAMS needs a statement to repeat";
  if (inner.front() == '"') return std::nullopt;  // bare arguments: send each file
  const LineClass kind = ClassifyLine(inner);
  if (kind.kind != LineKind::Statement) {
    return "\"" + std::string(inner) + "\" is no statement to repeat";
  }
  const Statement* row = StatementFor(kind.command);
  if (row == nullptr) return NotSupported(kind.command);
  if (!row->repeatable) return "ALLPARAMS cannot repeat " + std::string(ShownKeyword(*row));
  if (RoleOf(row->id) == KeywordRole::Assigns) {
    std::string word;
    const std::string_view arguments = TrimControl(inner.substr(KeywordAt(kind.command).size()));
    if (AssignedName(row->id, arguments, word).empty()) return "the variable's name is missing";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FormFault(const LineClass& kind, std::string_view text) {
  if (kind.kind == LineKind::Label) {
    if (TrimControl(text.substr(1)).empty()) return "a label needs a name after the \":\"";
    return std::nullopt;
  }
  if (kind.kind != LineKind::Statement) return std::nullopt;
  const Statement* row = StatementFor(kind.command);
  if (row == nullptr) return NotSupported(kind.command);
  const std::string_view arguments = TrimControl(text.substr(KeywordAt(kind.command).size()));
  switch (kCatalogue[static_cast<std::size_t>(kind.command)].form) {
    case FormRule::OneFileName: {
      const std::vector<std::string> args = SplitArguments(arguments);
      if (args.size() != 1 || args.front().empty()) {
        return std::string(ShownKeyword(*row)) + " needs one file name";
      }
      return std::nullopt;
    }
    case FormRule::Condition:
      try {
        ParseCondition(arguments);
      } catch (const ConditionError& e) {
        return e.what();
      }
      return std::nullopt;
    case FormRule::Repeat:
      return RepeatFault(arguments);
    case FormRule::OneLabel:
      if (SplitArguments(arguments).size() != 1) {
        return std::string(ShownKeyword(*row)) + " needs one label";
      }
      return std::nullopt;
    case FormRule::NameBeforeEquals:
    case FormRule::NameFirst: {
      std::string word;
      if (AssignedName(row->id, arguments, word).empty()) return "the variable's name is missing";
      return std::nullopt;
    }
    case FormRule::OneName: {
      const std::vector<std::string> args = SplitArguments(arguments);
      if (args.size() != 1 || !IsName(args.front())) {
        return "a variable needs one name of letters, digits and \"_\"";
      }
      return std::nullopt;
    }
    case FormRule::None:
      break;
  }
  return std::nullopt;
}

std::optional<RepeatedStatement> Repeated(std::string_view allParamsArguments) {
  const std::string_view inner = TrimControl(allParamsArguments);
  if (RepeatFault(inner)) return std::nullopt;
  if (inner.front() == '"')
    return RepeatedStatement{CommandOf(StatementId::Send), std::string(inner)};
  const int command = ClassifyLine(inner).command;
  return RepeatedStatement{command,
                           std::string(TrimControl(inner.substr(KeywordAt(command).size())))};
}

std::string DeclaredVariable(StatementId id, std::string_view arguments) {
  return RoleOf(id) == KeywordRole::Declares ? FirstWord(arguments) : std::string();
}

std::string AssignedVariable(StatementId id, std::string_view arguments) {
  if (RoleOf(id) != KeywordRole::Assigns) return {};
  std::string word;
  return std::string(AssignedName(id, arguments, word));
}

std::string UndeclaredFault(std::string_view name) {
  return "the variable \"" + std::string(name) +
         "\" is not declared (CHARVARIABLE, NUMVARIABLE or REALVARIABLE)";
}

IfBlocks MatchIfBlocks(const std::vector<BlockStatement>& statements) {
  IfBlocks result;
  std::vector<IfBlock> open;
  for (const BlockStatement& s : statements) {
    const KeywordRole role = RoleOf(s.id);
    if (role == KeywordRole::OpensBlock) {
      open.push_back({s.at, -1, -1});
    } else if (role == KeywordRole::SplitsBlock) {
      if (open.empty() || open.back().elseAt >= 0) {
        result.fault =
            BlockFault{s.at, open.empty() ? "ELSE without IF" : "a second ELSE for one IF"};
        return result;
      }
      open.back().elseAt = s.at;
    } else if (role == KeywordRole::ClosesBlock) {
      if (open.empty()) {
        result.fault = BlockFault{s.at, "ENDIF without IF"};
        return result;
      }
      open.back().endAt = s.at;
      result.blocks.push_back(open.back());
      open.pop_back();
    }
  }
  if (!open.empty()) result.fault = BlockFault{open.back().ifAt, "IF without ENDIF"};
  return result;
}
