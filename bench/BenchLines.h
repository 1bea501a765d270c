#pragma once

#include <string>
#include <vector>

#include "script/CommandTable.h"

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
