#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

struct Finding;

// The faults of a script as the editor shows them: underlined in the text, listed in the
// Problems panel and counted in the status bar. No widget is needed for any of it.

struct Problem {
  int line = 0;   // from 0
  int start = 0;  // the columns underlined, in UTF-16 code units
  int end = 0;
  // A line the language cannot read; else a warning: what the runner refuses, or runs but likely
  // not as meant.
  bool error = false;
  QString message;

  bool operator==(const Problem&) const = default;
};

// The findings of the whole-script analysis as problems, in line order (findings of one line in
// the order the analysis gives them).
std::vector<Problem> ProblemsOf(const std::vector<Finding>& findings);

// Every problem of the editor's lines. Relative includes are looked for in `folder` (none is
// looked at when it is empty); `dialEntries` are the dial-up entry names as script bytes. Safe
// to call on any thread: it touches nothing but its arguments and the file system.
std::vector<Problem> AnalyseScriptLines(const QStringList& lines, const std::string& folder,
                                        const std::vector<std::string>& dialEntries);

// A text's lines as a QTextDocument makes blocks of it: broken at "\n", "\r\n", a lone "\r"
// and the paragraph separator. The views point into `text`.
std::vector<std::u16string_view> BlockLines(std::u16string_view text);

// The same for a whole text, its lines as an editor's blocks break it (BlockLines).
std::vector<Problem> AnalyseScriptText(const QString& text, const std::string& folder,
                                       const std::vector<std::string>& dialEntries);

// "Line 3: no command of the language begins this line".
QString ProblemText(const Problem& problem);

// The status bar's count: "No problems", "1 error", "2 errors, 1 warning", "3 warnings".
QString ProblemCountText(const std::vector<Problem>& problems);
