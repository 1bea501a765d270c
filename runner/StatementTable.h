#pragma once

#include <cstddef>
#include <span>
#include <string_view>

class Interpreter;
struct Instruction;
struct Outcome;

// One statement the runner carries out. The pre-run check refuses every keyword of the language
// that has no row here, and what ALLPARAMS may not repeat; the interpreter runs a statement
// through its row's handler.
struct Statement {
  // Runs `in` (its keyword's row); a statement that jumps sets `next`, the index of the statement
  // that runs after it.
  using Handler = Outcome (*)(Interpreter& runner, const Instruction& in, std::size_t& next);

  std::string_view keyword;  // as in CommandTable
  Handler run;               // null for #INCLUDE, which is taken in when the script is loaded
  bool repeatable;           // ALLPARAMS may repeat it
  bool steersFlow;           // IF, ELSE, ENDIF, GOTO: "success" stays as the last command left it
};

// Every row, in the order of the language's command groups.
std::span<const Statement> Statements();

// The row of the keyword at `command` in CommandTable; null when the runner does not carry it out.
const Statement* StatementFor(int command);
