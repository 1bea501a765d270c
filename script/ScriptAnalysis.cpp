#include "script/ScriptAnalysis.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "script/BusyLoops.h"
#include "script/CheckScriptSyntax.h"
#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/Rules.h"
#include "script/StatementForm.h"
#include "script/StatementTable.h"
#include "std/CodePage1252.h"
#include "std/StripQuotes.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

bool IsBlank(char16_t c) { return c <= 32; }

// The quoted (or bare) word from `from` on: its place and its text.
void FirstArgument(std::u16string_view line, std::size_t from, std::size_t& start,
                   std::size_t& end) {
  while (from < line.size() && IsBlank(line[from])) ++from;
  if (from < line.size() && line[from] == u'"') {
    start = from + 1;
    end = line.find(u'"', start);
    if (end == std::u16string_view::npos) end = line.size();
    return;
  }
  start = from;
  end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
}

}  // namespace

std::string ScriptBytes(std::u16string_view line) {
  std::string bytes;
  bytes.reserve(line.size());
  for (const char16_t c : line) {
    const std::optional<unsigned char> b = UnicodeToCp1252(c);
    bytes += b ? static_cast<char>(*b) : '?';
  }
  return bytes;
}

LineFacts AnalyseLine(std::u16string_view line, const std::vector<std::string>& dialEntries) {
  LineFacts facts;
  facts.nul = line.find(u'\0') != std::u16string_view::npos;
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  facts.wordStart = start;
  facts.wordEnd = end;
  // One byte per UTF-16 unit, so the columns of the bytes are those of the line.
  const std::string bytes = ScriptBytes(line);
  const LineClass c = ClassifyLine(bytes);
  switch (c.kind) {
    case LineKind::Blank:
      facts.kind = LineFacts::Kind::Blank;
      return facts;
    case LineKind::Comment:
      facts.kind = LineFacts::Kind::Comment;
      return facts;
    case LineKind::Label: {
      facts.kind = LineFacts::Kind::Label;
      if (const std::optional<std::string> fault = FormFault(c, TrimControl(bytes))) {
        facts.formFault = Cp1252ToUtf8(*fault);
      }
      std::size_t nameEnd = line.size();
      while (nameEnd > start + 1 && IsBlank(line[nameEnd - 1])) --nameEnd;
      facts.nameStart = start + 1;
      facts.nameEnd = nameEnd;
      facts.name = AsciiUpperCopy(bytes.substr(facts.nameStart, nameEnd - facts.nameStart));
      return facts;
    }
    case LineKind::Unrecognised:
      facts.kind = LineFacts::Kind::Unrecognised;
      return facts;
    case LineKind::Statement:
      break;
  }
  facts.kind = LineFacts::Kind::Statement;
  facts.command = c.command;
  facts.wordEnd = std::min(line.size(), start + CommandTable[c.command].size());
  if (!CheckScriptLine(bytes, dialEntries).text.empty()) facts.dialEntryUnknown = true;
  const std::string_view text = TrimControl(bytes);
  const Statement* row = StatementFor(c.command);
  // An IF whose condition is refused still opens a block, so that its ENDIF is not stray.
  facts.block = row != nullptr && (row->id == StatementId::If || row->id == StatementId::Else ||
                                   row->id == StatementId::EndIf);
  if (const std::optional<std::string> fault = FormFault(c, text)) {
    facts.formFault = Cp1252ToUtf8(*fault);
    facts.notCarriedOut = row == nullptr;
  } else if (row != nullptr) {
    const std::string_view arguments = TrimControl(text.substr(CommandTable[c.command].size()));
    facts.declared = DeclaredVariable(row->id, arguments);
    if (row->id == StatementId::AllParams) {
      const std::optional<RepeatedStatement> repeated = Repeated(arguments);
      facts.assigned = AssignedVariable(StatementFor(repeated->command)->id, repeated->arguments);
    } else {
      facts.assigned = AssignedVariable(row->id, arguments);
    }
  }
  if (Is(c.command, StatementId::Goto)) {
    FirstArgument(line, facts.wordEnd, facts.nameStart, facts.nameEnd);
    facts.name = AsciiUpperCopy(bytes.substr(facts.nameStart, facts.nameEnd - facts.nameStart));
  }
  if (Is(c.command, StatementId::Include)) {
    std::size_t a = 0;
    std::size_t b = 0;
    FirstArgument(line, facts.wordEnd, a, b);
    facts.include = bytes.substr(a, b - a);
  }
  return facts;
}

std::vector<std::string> SystemDialEntries(const std::string& peersFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(peersFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
  }
  return names;
}

bool Notable(const LineFacts& f) {
  return f.kind == LineFacts::Kind::Label || f.kind == LineFacts::Kind::Unrecognised ||
         f.dialEntryUnknown || f.nul || Is(f.command, StatementId::Goto) || !f.include.empty() ||
         !f.formFault.empty() || f.block || !f.declared.empty() || !f.assigned.empty() ||
         LoopKindOf(f.command) == LoopStep::Kind::Pace;
}

std::vector<Finding> Findings(const std::vector<LineFacts>& lines,
                              const std::vector<std::uint8_t>& notable, const std::string& folder,
                              const std::function<bool(const std::string& path)>& readable) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < lines.size() && i < notable.size(); ++i) {
    if (notable[i] != 0) at.push_back(i);
  }
  std::vector<Finding> found;
  std::map<std::string, std::size_t> labels;
  std::set<std::string> variables;
  std::vector<BlockStatement> blockStatements;
  for (const std::size_t i : at) {
    const LineFacts& f = lines[i];
    if (f.kind == LineFacts::Kind::Label && f.formFault.empty() &&
        !labels.emplace(f.name, i).second) {
      found.push_back({i, f.nameStart, f.nameEnd, Finding::Level::Refusal,
                       "the label is defined twice; the runner refuses the script",
                       rule::kLabelTwice});
    }
    if (!f.declared.empty()) variables.insert(AsciiUpperCopy(f.declared));
    if (f.block) blockStatements.push_back({StatementFor(f.command)->id, static_cast<int>(i)});
  }
  const std::optional<BlockFault> blockFault = MatchIfBlocks(blockStatements).fault;
  std::vector<LoopStep> steps;
  steps.reserve(at.size());
  for (const std::size_t i : at) {
    const LineFacts& f = lines[i];
    LoopStep& step = steps.emplace_back();
    if (f.kind == LineFacts::Kind::Label) {
      if (f.formFault.empty()) step = {LoopStep::Kind::Label, f.name};
    } else if (!f.include.empty()) {
      step.kind = LoopStep::Kind::Pace;
    } else if (f.kind == LineFacts::Kind::Statement) {
      // A refused IF still paces; a refused GOTO names no label, so it leaves any stretch.
      step.kind = LoopKindOf(f.command);
      if (step.kind == LoopStep::Kind::Jump && f.formFault.empty()) step.name = f.name;
    }
  }
  // The label of each busy loop's GOTO, by the GOTO's line.
  std::map<std::size_t, std::size_t> loopLabels;
  for (const BusyLoop& loop : FindBusyLoops(steps))
    loopLabels.emplace(at[loop.jump], at[loop.label]);
  for (const std::size_t i : at) {
    const LineFacts& f = lines[i];
    if (f.kind == LineFacts::Kind::Unrecognised) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Fault,
                       "no command of the language begins this line", rule::kNotAStatement});
    }
    if (f.dialEntryUnknown) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Fault,
                       std::string(kDialEntryNotFound), rule::kDialEntryUnknown});
    }
    if (f.nul) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Refusal,
                       "a NUL character: the runner refuses the script, and the text after it is "
                       "lost when the file is saved",
                       rule::kNulCharacter});
    }
    if (!f.formFault.empty()) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Refusal,
                       f.formFault + ": the runner refuses the script",
                       f.notCarriedOut ? rule::kNotCarriedOut : rule::kStatementForm});
    }
    if (blockFault && blockFault->at == static_cast<int>(i)) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Refusal,
                       blockFault->message + ": the runner refuses the script",
                       rule::kBlockMismatch});
    }
    if (!f.assigned.empty() && !variables.contains(AsciiUpperCopy(f.assigned))) {
      found.push_back(
          {i, f.wordStart, f.wordEnd, Finding::Level::Refusal,
           Cp1252ToUtf8(UndeclaredFault(f.assigned)) + ": the runner refuses the script",
           rule::kUndeclared});
    }
    if (Is(f.command, StatementId::Goto) && f.formFault.empty() && !labels.contains(f.name)) {
      found.push_back({i, f.nameStart, f.nameEnd, Finding::Level::Refusal,
                       "no label of this name: the runner refuses the script", rule::kNoSuchLabel});
    }
    if (const auto loop = loopLabels.find(i); loop != loopLabels.end()) {
      found.push_back({i, f.wordStart, f.wordEnd, Finding::Level::Warning,
                       Cp1252ToUtf8(BusyLoopMessage(lines[loop->second].name, loop->second + 1)),
                       rule::kBusyLoop});
    }
    if (!f.include.empty() && !folder.empty()) {
      // The file by the script's bytes; the message shows its name in UTF-8.
      auto place = [&folder](const std::string& name) {
        return fs::path(name).is_relative() ? fs::path(folder) / name : fs::path(name);
      };
      const fs::path target = place(f.include);
      std::error_code ec;
      if (readable ? !readable(target.string()) : !fs::is_regular_file(target, ec)) {
        found.push_back(
            {i, f.wordStart, f.wordEnd, Finding::Level::Refusal,
             "the included file " + place(Cp1252ToUtf8(f.include)).string() + " cannot be read",
             rule::kIncludeUnreadable});
      }
    }
  }
  return found;
}
