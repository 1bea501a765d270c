#include "editor/ScriptProblems.h"

#include <algorithm>
#include <cstdint>

#include "script/ScriptAnalysis.h"

namespace {

// The characters of a line as the analysis reads them, without a copy.
std::u16string_view Utf16Of(const QString& line) {
  return {reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())};
}

}  // namespace

std::vector<Problem> ProblemsOf(const std::vector<Finding>& findings) {
  std::vector<Problem> problems;
  problems.reserve(findings.size());
  for (const Finding& f : findings) {
    problems.push_back({static_cast<int>(f.line), static_cast<int>(f.start),
                        static_cast<int>(f.end), f.level == Finding::Level::Fault,
                        QString::fromStdString(f.message)});
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return problems;
}

std::vector<Problem> AnalyseScriptLines(const QStringList& lines, const std::string& folder,
                                        const std::vector<std::string>& dialEntries) {
  std::vector<LineFacts> facts;
  std::vector<std::uint8_t> notable;
  facts.reserve(static_cast<std::size_t>(lines.size()));
  notable.reserve(static_cast<std::size_t>(lines.size()));
  for (const QString& line : lines) {
    facts.push_back(AnalyseLine(Utf16Of(line), dialEntries));
    notable.push_back(Notable(facts.back()) ? 1 : 0);
  }
  return ProblemsOf(Findings(facts, notable, folder));
}

QString ProblemText(const Problem& problem) {
  return QStringLiteral("Line %1: %2").arg(problem.line + 1).arg(problem.message);
}

QString ProblemCountText(const std::vector<Problem>& problems) {
  const auto errors =
      std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return p.error; });
  const auto warnings = static_cast<qsizetype>(problems.size()) - errors;
  if (problems.empty()) return QStringLiteral("No problems");
  QStringList parts;
  if (errors > 0) {
    parts << (errors == 1 ? QStringLiteral("1 error") : QStringLiteral("%1 errors").arg(errors));
  }
  if (warnings > 0) {
    parts << (warnings == 1 ? QStringLiteral("1 warning")
                            : QStringLiteral("%1 warnings").arg(warnings));
  }
  return parts.join(QStringLiteral(", "));
}
