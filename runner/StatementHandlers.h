#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "script/StatementTable.h"

class Interpreter;
struct Instruction;
struct Outcome;

// One statement being run: its instruction, the text after its keyword, its arguments with
// every %%NAME%% replaced, and where the run goes on (a jump sets it).
struct Call {
  const Instruction& in;
  const std::string& raw;
  const std::vector<std::string>& args;
  std::size_t& next;
};

using Handler = Outcome (*)(Interpreter& runner, const Call& call);

// What carries out the statement of `id`; null for #INCLUDE, which is taken in when the script
// is loaded.
Handler HandlerOf(StatementId id);
