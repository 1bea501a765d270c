#pragma once

// Values that try to become code when a generator writes them into a script, and how to tell
// whether a generated script still says what was intended: its lines as the language classifies
// them, and a statement's arguments as the runner splits them.

#include <string>
#include <string_view>
#include <vector>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/ScriptArgs.h"

// What a generator must do with a value.
enum class Expect {
  Refused,         // a CR, LF or NUL would end its line: refused everywhere
  RefusedUnicode,  // a line end only Unicode has: refused where values come from Unicode fields
  Kept,            // harmless text: it goes in whole, unrefused
  Quote,           // a double quote: kept in a setting, refused inside a quoted argument
};

struct HostileValue {
  const char* name;
  std::string utf8;
  Expect expect;
};

inline const std::vector<HostileValue>& HostileValues() {
  using namespace std::string_literals;
  static const std::vector<HostileValue> kValues = {
      {"quote", "a\"b", Expect::Quote},
      {"lone quote", "\"", Expect::Quote},
      {"quote blank quote", "x\" \"y", Expect::Quote},
      {"the wizard's injection", "127.0.0.1\"\r\nLOCAL-EXECANDWAIT \"touch\" \"PWNED\"",
       Expect::Refused},
      {"CR LF", "a\r\nconnect", Expect::Refused},
      {"CR", "a\rconnect", Expect::Refused},
      {"LF", "a\nconnect", Expect::Refused},
      {"NUL", "a\0b"s, Expect::Refused},
      {"quote and LF", "a\"\nLOCAL-EXEC \"x\"", Expect::Refused},
      {"U+2028", "a\u2028connect", Expect::RefusedUnicode},
      {"U+2029", "a\u2029connect", Expect::RefusedUnicode},
      {"U+0085", "a\u0085connect", Expect::RefusedUnicode},
      {"U+FDD0", "a\uFDD0connect", Expect::RefusedUnicode},
      {"percent", "50% %%Param1%%", Expect::Kept},
      {"dollar", "$HOME", Expect::Kept},
      {"backtick", "`id`", Expect::Kept},
      {"bracket", "[1]", Expect::Kept},
      {"U+202E", "a\u202Etxt.exe", Expect::Kept},
      {"undefined in 1252", "a\u0081\u008D\u008F\u0090\u009Db", Expect::Kept},
      {"an undecodable byte as Qt shows it", "a\uFFFDb", Expect::Kept},
      {"non-UTF-8 bytes",
       "a\xFF\xFE\x81"
       "b",
       Expect::Kept},
      {"blanks and tab", " a \tb ", Expect::Kept},
      {"semicolon and colon", "; :Done", Expect::Kept},
  };
  return kValues;
}

// Each line as the language sees it: its kind and, for a statement, its keyword.
struct LineShape {
  LineKind kind;
  int command;
  bool operator==(const LineShape&) const = default;
};

inline std::vector<LineShape> Shapes(const std::vector<std::string>& lines) {
  std::vector<LineShape> shapes;
  for (const std::string& line : lines) {
    const LineClass c = ClassifyLine(line);
    shapes.push_back({c.kind, c.kind == LineKind::Statement ? c.command : -1});
  }
  return shapes;
}

inline int StatementCount(const std::vector<std::string>& lines) {
  int n = 0;
  for (const LineShape& s : Shapes(lines)) n += s.kind == LineKind::Statement ? 1 : 0;
  return n;
}

// The arguments of a statement line, as the runner splits them after its keyword.
inline std::vector<std::string> ArgumentsOf(std::string_view line) {
  const LineClass c = ClassifyLine(line);
  if (c.kind != LineKind::Statement) return {};
  const std::size_t start = line.find_first_not_of(" \t");
  return SplitArguments(
      line.substr(start + CommandTable[static_cast<std::size_t>(c.command)].size()));
}

// A setting's value, as the runner reads it after its "=".
inline std::string SettingValueOf(std::string_view line) {
  return UnquoteValue(line.substr(line.find('=') + 1));
}
