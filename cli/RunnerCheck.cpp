/*
 * Runs the whole-script analysis over one script's lines and returns the findings that the line
 * check does not already give. Each line is restored, decoded from Windows-1252 and analysed
 * alone, then the facts of all lines are judged together.
 */
#include "cli/RunnerCheck.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "script/ScrambleText.h"
#include "std/CodePage1252.h"

std::vector<Finding> RunnerFindings(std::vector<std::string> lines, const std::string& path,
                                    const std::vector<std::string>& dialEntryNames) {
  // The lines as the runner reads them: stored passwords restored.
  UnscrambleMarkedLines(lines);
  std::vector<LineFacts> facts;
  std::vector<std::uint8_t> notable;
  facts.reserve(lines.size());
  notable.reserve(lines.size());
  for (const std::string& line : lines) {
    facts.push_back(AnalyseLine(Cp1252Decode(line), dialEntryNames));
    notable.push_back(Notable(facts.back()) ? 1 : 0);
  }
  const std::string folder = std::filesystem::absolute(path).parent_path().string();
  std::vector<Finding> found =
      AnalyseScript(facts, notable, folder, ReadIncludedFile, CanonicalFileName(path));
  std::erase_if(found, [](const Finding& f) { return f.level == Finding::Level::Fault; });
  // Stable, so findings on the same line keep the analysis's order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return found;
}
