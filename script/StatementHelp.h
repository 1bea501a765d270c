#pragma once

#include <string>
#include <string_view>

// What the editor and the language server tell of a keyword of the language, from the command
// table and the editor's templates.

// The command's usage as the editor's templates show it, the first template of that command;
// empty when there is none.
std::string_view StatementUsage(int command);

// Whether the keyword at `command` in CommandTable is a setting ("HOST=") rather than a statement.
bool IsSettingKeyword(int command);

// "a setting of the run" or "a statement".
std::string_view StatementRole(int command);

// The keyword's help line as plain text: the keyword, its role (and whether the runner does not
// carry it out) and, on a line of its own, its usage ("GET — a statement\nGET <remote file>
// <local file>").
std::string StatementHelpLine(int command);
