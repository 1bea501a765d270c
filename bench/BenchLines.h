#pragma once

#include <string>
#include <vector>

#include "script/CommandTable.h"
#include "script/StatementTable.h"

// Script lines that cycle through every keyword of the table, with arguments, indentation and
// mixed case, as a real library's scripts have them.
inline std::vector<std::string> BenchScriptLines(size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string keyword(CommandTable[i % CommandTable.size()]);
    if (keyword == "DIALENTRY=") keyword = "DIALLOGINUSER=";  // needs no dial-up entry
    for (size_t c = 0; c < keyword.size(); ++c) {
      if ((i + c) % 3 == 0 && keyword[c] >= 'A' && keyword[c] <= 'Z') keyword[c] += 32;
    }
    std::string indent(i % 4, i % 8 < 4 ? ' ' : '\t');
    std::string line = indent + keyword;
    if (line.back() != ' ') line += ' ';
    line +=
        "\"/remote/folder/file" + std::to_string(i) + ".txt\" \"local" + std::to_string(i) + "\"";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Short lines, about 33 bytes on average: every keyword with short arguments, and comments,
// labels, blank and indented lines among them.
inline std::vector<std::string> BenchShortScriptLines(size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  size_t keywordAt = 0;
  for (size_t i = 0; i < count; ++i) {
    switch (i % 10) {
      case 0:
        lines.push_back("; step " + std::to_string(i % 1000) + " of the nightly upload job");
        continue;
      case 1:
        lines.push_back(":NextStep_" + std::to_string(i % 1000));
        continue;
      case 2:
        lines.emplace_back();
        continue;
      default:
        break;
    }
    std::string keyword(CommandTable[keywordAt++ % CommandTable.size()]);
    if (keyword == "DIALENTRY=") keyword = "DIALLOGINUSER=";  // needs no dial-up entry
    std::string line = std::string(i % 3 == 0 ? "   " : "") + keyword;
    if (line.back() != ' ' && line.back() != '=') line += ' ';
    line +=
        "\"incoming/f" + std::to_string(i % 100) + ".txt\" \"out/d" + std::to_string(i % 10) + "\"";
    lines.push_back(std::move(line));
  }
  return lines;
}

// Lines of a script that the runner runs: every statement it carries out in turn (but #INCLUDE,
// which needs a file), with the arguments each takes: IF, ELSE and ENDIF in order, jumps to a
// label, variables declared before they are assigned, and mixed case and indentation.
inline std::vector<std::string> BenchRunnableScriptLines(size_t count) {
  std::vector<std::string> lines = {":Start", "CHARVARIABLE answer"};
  lines.reserve(count);
  const std::span<const Statement> rows = Statements();
  // Whole rounds of the rows, so that every IF has its ENDIF.
  for (size_t i = 0; lines.size() < count || i % rows.size() != 0; ++i) {
    const Statement& row = rows[i % rows.size()];
    const std::string n = std::to_string(i);
    std::string arguments =
        "\"/remote/folder/file" + n + ".txt\" \"local" + n + "\"";  // two names serve most rows
    switch (row.id) {
      case StatementId::Include:
        continue;
      case StatementId::DialEntry:
        continue;  // needs a dial-up entry
      case StatementId::If:
        arguments = i % 2 == 0 ? "success" : "not remote-exists(\"f" + n + "\")";
        break;
      case StatementId::Else:
      case StatementId::EndIf:
        arguments.clear();
        break;
      case StatementId::Goto:
        arguments = "Start";
        break;
      case StatementId::CharVariable:
      case StatementId::NumVariable:
      case StatementId::RealVariable:
        arguments = "v" + n;
        break;
      case StatementId::Let:
        arguments = "answer=\"" + n + "\"";
        break;
      case StatementId::Input:
        arguments = "answer \"Go on?\"";
        break;
      case StatementId::AllParams:
        arguments = "SEND \"%%ALLPAR%%\"";
        break;
      default:
        break;
    }
    std::string keyword(row.keyword);
    for (size_t c = 0; c < keyword.size(); ++c) {
      if ((i + c) % 3 == 0 && keyword[c] >= 'A' && keyword[c] <= 'Z') keyword[c] += 32;
    }
    std::string line = std::string(i % 4, i % 8 < 4 ? ' ' : '\t') + keyword;
    if (!arguments.empty() && line.back() != ' ' && line.back() != '=') line += ' ';
    lines.push_back(line + arguments);
  }
  return lines;
}
