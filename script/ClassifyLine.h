#pragma once

#include <string_view>

enum class LineKind { Blank, Comment, Label, Statement, Unrecognised };

struct LineClass {
  LineKind kind = LineKind::Blank;
  int command = -1;  // position in CommandTable for a statement, else -1
};

// `readable`: how many bytes from line.data() may be read, as MatchCommand takes it.
LineClass ClassifyLine(std::string_view line, std::size_t readable = 0);
