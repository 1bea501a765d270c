#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ClassifyLine.h"
#include "script/StatementTable.h"

// The rules of the runner's pre-run check, shared with the language server: what the runner
// refuses to run, before anything runs.

// Why the runner refuses the statement or label `text` (a trimmed line that ClassifyLine gives
// `kind` for) taken by itself, the rest of the script aside: a keyword it does not carry out,
// an IF whose condition it cannot read, what ALLPARAMS may not repeat, a label, GOTO, #INCLUDE,
// declaration, LET or INPUT without the name it needs. Nothing when its form is sound, and for
// every other kind of line.
std::optional<std::string> FormFault(const LineClass& kind, std::string_view text);

// The statement ALLPARAMS repeats, given the text after its keyword: its place in CommandTable
// and its arguments; bare arguments repeat SEND. Nothing when FormFault refuses the line.
struct RepeatedStatement {
  int command = -1;
  std::string arguments;
};
std::optional<RepeatedStatement> Repeated(std::string_view allParamsArguments);

// The variable that a declaration (CHARVARIABLE, NUMVARIABLE, REALVARIABLE) names, and the one
// that LET or INPUT assigns, as written (names are compared without regard to case); empty for
// every other statement. `arguments` is the text after the keyword.
std::string DeclaredVariable(StatementId id, std::string_view arguments);
std::string AssignedVariable(StatementId id, std::string_view arguments);

// The refusal of an assignment to a variable that no statement of the script declares.
std::string UndeclaredFault(std::string_view name);

// IF, ELSE and ENDIF, matched as the runner matches them. `blocks` are the script's IF, ELSE
// and ENDIF statements in order, each with its place; every other id is passed over.
struct BlockStatement {
  StatementId id;
  int at;
};
struct IfBlock {
  int ifAt;
  int elseAt;  // -1 without ELSE
  int endAt;
};
struct BlockFault {
  int at;  // the place of the statement refused: a stray ELSE or ENDIF, or an IF left open
  std::string message;
};
struct IfBlocks {
  std::vector<IfBlock> blocks;      // each closed block, in the order of its ENDIF
  std::optional<BlockFault> fault;  // the first fault, where matching stopped
};
IfBlocks MatchIfBlocks(const std::vector<BlockStatement>& statements);
