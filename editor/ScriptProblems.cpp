/*
 * Turns a script's text into the sorted list of problems an editor can show, and puts that list
 * into words. Both entry points reduce their input to numbered UTF-16 line views and hand them to
 * one shared routine, which gathers the facts of the lines before it asks for findings across the
 * whole script. Nothing is kept between calls, and the views borrow from the caller's strings,
 * which must stay unchanged until the call returns.
 */
#include "editor/ScriptProblems.h"

#include <algorithm>
#include <cstdint>

#include "script/ScriptAnalysis.h"

namespace {

// The characters of a line as the analysis reads them, without a copy.
std::u16string_view Utf16Of(const QString& line) {
  return {reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())};
}

// The facts of each of `count` lines (`lineAt` gives one), and which of them the analysis
// looks at. One thread does it all: the editor runs it beside the window's own work (laying out
// a text, typing), which more threads would slow.
template <typename LineAt>
std::vector<Problem> ProblemsOfLines(std::size_t count, const LineAt& lineAt,
                                     const std::string& folder,
                                     const std::vector<std::string>& dialEntries) {
  std::vector<LineFacts> facts(count);
  std::vector<std::uint8_t> notable(count);
  for (std::size_t i = 0; i < count; ++i) {
    facts[i] = AnalyseLine(lineAt(i), dialEntries);
    notable[i] = Notable(facts[i]) ? 1 : 0;
  }
  // The findings need the facts of the whole script, so this waits until the loop has filled both
  // vectors.
  return ProblemsOf(Findings(facts, notable, folder));
}

}  // namespace

std::vector<Problem> ProblemsOf(const std::vector<Finding>& findings) {
  std::vector<Problem> problems(findings.size());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    problems[i] = {static_cast<int>(f.line), static_cast<int>(f.start), static_cast<int>(f.end),
                   f.level == Finding::Level::Fault, QString::fromStdString(f.message)};
  }
  auto byLine = [](const Problem& a, const Problem& b) { return a.line < b.line; };
  if (!std::is_sorted(problems.begin(), problems.end(), byLine)) {
    std::stable_sort(problems.begin(), problems.end(), byLine);
  }
  return problems;
}

std::vector<Problem> AnalyseScriptLines(const QStringList& lines, const std::string& folder,
                                        const std::vector<std::string>& dialEntries) {
  // `lines` is const, so indexing it yields a reference and the view outlives the lambda's return;
  // a copied QString would leave it dangling.
  return ProblemsOfLines(
      static_cast<std::size_t>(lines.size()),
      [&lines](std::size_t i) { return Utf16Of(lines[static_cast<qsizetype>(i)]); }, folder,
      dialEntries);
}

std::vector<std::u16string_view> BlockLines(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\n' && c != u'\r' && c != QChar::ParagraphSeparator && c != 0xFDD0 && c != 0xFDD1) {
      continue;
    }
    lines.push_back(text.substr(start, i - start));
    // Steps over the "\n" of a "\r\n" pair. Otherwise "a\r\nb" would give three lines instead of
    // two, and later problems would sit one line too low.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // What follows the last break is a line even when empty: "a\n" gives "a" and "", and an empty
  // text gives one empty line.
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<Problem> AnalyseScriptText(const QString& text, const std::string& folder,
                                       const std::vector<std::string>& dialEntries) {
  const std::vector<std::u16string_view> lines = BlockLines(Utf16Of(text));
  return ProblemsOfLines(
      lines.size(), [&lines](std::size_t i) { return lines[i]; }, folder, dialEntries);
}

QString ProblemText(const Problem& problem) {
  // The message goes in last, so a "%1" within its own text is not replaced.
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
