#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/CommandTable.h"
#include "script/Condition.h"
#include "script/ScriptFile.h"  // the include bounds

// A script error: a line the runner will not run. The whole script, includes and all, is checked
// before anything runs, so a script error stops a run before it has touched a server.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(std::string file, int line, const std::string& reason);
  const std::string& File() const { return m_file; }
  int Line() const { return m_line; }

 private:
  std::string m_file;
  int m_line;
};

// One statement or label of a loaded script.
struct Instruction {
  std::string file;       // the script file it was read from
  int line = 0;           // counted from 1 in that file
  std::string text;       // the trimmed line
  int command = -1;       // position in CommandTable; -1 for a label
  std::string arguments;  // the text after the keyword (a label's name)
  // IF: where to go when the condition fails (after its ELSE, or its ENDIF); ELSE: its ENDIF;
  // GOTO: its label.
  int jump = -1;
  Condition condition;  // IF only
  // ALLPARAMS: the statement it runs for every parameter.
  int innerCommand = -1;
  std::string innerArguments;
};

struct Program {
  std::vector<Instruction> code;
  // The upper-case names whose values reach a password setting (PASSWORD=, PROXYPASSWORD=,
  // DIALLOGINPASSWORD=), directly or through LET: variables, and PARAMn, ALLPAR and NAMEPAR for
  // the run's parameters. Their values are masked in the log.
  std::set<std::string> secretNames;
};

// A script file's lines as the editor saves them, stored passwords restored. Throws
// std::runtime_error naming the file when it cannot be read (it must be a regular file), and
// ScriptError naming the line when a NUL byte would cut the text short.
std::vector<std::string> ReadScriptLines(const std::string& path);

// Reads a script (ReadScriptLines), takes in its includes, and checks it. Throws ScriptError; a
// script file that cannot be read at all throws std::runtime_error.
Program LoadProgram(const std::string& path);

// The same for lines already read; `file` names them in errors and anchors relative includes.
// `folder`, when given, is where the relative includes of `file` itself resolve (its own folder
// otherwise); includes of includes resolve from their own folders.
Program CompileLines(const std::vector<std::string>& lines, const std::string& file,
                     const std::string& folder = {});

// The keyword of CommandTable at `command`.
inline std::string_view Keyword(int command) {
  return CommandTable[static_cast<std::size_t>(command)];
}
