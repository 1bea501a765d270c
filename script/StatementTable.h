#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/StatementRow.h"

// Every row, in the order of the language's command groups.
std::span<const Statement> Statements();

// The row of the keyword at `command` in CommandTable; null when the runner does not carry it out.
const Statement* StatementFor(int command);

// The row of `id`, and the position of its keyword in CommandTable.
const Statement& StatementOf(StatementId id);
int CommandOf(StatementId id);

// Whether the statement at `command` in CommandTable is the one of `id`.
bool Is(int command, StatementId id);

// The keyword trimmed of its blank ("GET" for "GET "), for messages.
std::string_view ShownKeyword(const Statement& statement);

// The value of a password setting ("PASSWORD=", "PROXYPASSWORD=", "DIALLOGINPASSWORD=") as
// written after its keyword; nothing for every other line.
std::optional<std::string_view> SecretValue(std::string_view line);

// A line as the log shows it: the value of a password setting is replaced by asterisks.
std::string MaskedStatement(std::string_view line);
