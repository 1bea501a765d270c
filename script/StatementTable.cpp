#include "script/StatementTable.h"

#include <array>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "std/TrimControl.h"

namespace {

// The catalogue's statements in the order of their ids, which is the order of the language's
// command groups, each with its keyword's text.
constexpr std::array<Statement, kRunnableCount> kStatements = [] {
  std::array<Statement, kRunnableCount> rows{};
  for (const KeywordRow& row : kCatalogue) {
    if (!row.statement) continue;
    Statement& s = rows[static_cast<std::size_t>(row.statement->id)];
    s = *row.statement;
    s.keyword = row.text;
  }
  return rows;
}();

// For each keyword of the catalogue, its statement; null for those the runner does not carry out.
constexpr std::array<const Statement*, kCommandCount> kByCommand = [] {
  std::array<const Statement*, kCommandCount> rows{};
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (kCatalogue[i].statement) {
      rows[i] = &kStatements[static_cast<std::size_t>(kCatalogue[i].statement->id)];
    }
  }
  return rows;
}();

// For each statement, the place of its keyword.
constexpr std::array<int, kRunnableCount> kCommandOf = [] {
  std::array<int, kRunnableCount> places{};
  for (std::size_t i = 0; i < kCommandCount; ++i) {
    if (kCatalogue[i].statement) {
      places[static_cast<std::size_t>(kCatalogue[i].statement->id)] = static_cast<int>(i);
    }
  }
  return places;
}();

}  // namespace

std::span<const Statement> Statements() { return kStatements; }

const Statement* StatementFor(int command) {
  if (command < 0 || command >= static_cast<int>(kCommandCount)) return nullptr;
  return kByCommand[static_cast<std::size_t>(command)];
}

const Statement& StatementOf(StatementId id) {
  const auto at = static_cast<std::size_t>(id);
  return at < kStatements.size() ? kStatements[at] : kStatements.front();
}

int CommandOf(StatementId id) {
  const auto at = static_cast<std::size_t>(id);
  return at < kCommandOf.size() ? kCommandOf[at] : -1;
}

bool Is(int command, StatementId id) {
  const Statement* row = StatementFor(command);
  return row != nullptr && row->id == id;
}

std::string_view ShownKeyword(const Statement& statement) { return TrimControl(statement.keyword); }

std::optional<std::string_view> SecretValue(std::string_view line) {
  const LineClass kind = ClassifyLine(line);
  if (kind.kind != LineKind::Statement) return std::nullopt;
  const Statement* row = StatementFor(kind.command);
  if (row == nullptr || !row->secret) return std::nullopt;
  return line.substr(row->keyword.size());
}

std::string MaskedStatement(std::string_view line) {
  const std::optional<std::string_view> value = SecretValue(line);
  if (!value) return std::string(line);
  return std::string(line.substr(0, line.size() - value->size())) + "********";
}
