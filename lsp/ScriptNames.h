#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/ScriptAnalysis.h"

// Where a line names a label or a variable, for rename and colouring. Columns are UTF-16 units,
// names compared upper-cased, as the runner compares them.

using Span = std::pair<std::size_t, std::size_t>;  // [start, end) in a line

// The label a label line defines or a GOTO jumps to, upper-cased; empty for any other line.
std::string LabelNamed(const LineFacts& f);

// Whether a character may stand in a variable's name.
bool IsNameCharacter(char16_t c);

// Where the line names the variable `upperName`: the name a declaration declares or an assignment
// assigns, each %%NAME%% of it, and, in the value of a LET that assigns one of the number
// variables `numbers`, each bare word of it (a number's value is an expression of names).
std::vector<Span> VariableSpans(std::u16string_view line, const LineFacts& f,
                                std::string_view upperName, const std::set<std::string>& numbers);

// The variables the lines declare, upper-cased: all of them, and the number ones.
struct DeclaredNames {
  std::set<std::string> all;
  std::set<std::string> numbers;
  void Add(const LineFacts& f);
};
