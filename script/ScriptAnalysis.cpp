#include "script/ScriptAnalysis.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "script/BusyLoops.h"
#include "script/CheckScriptSyntax.h"
#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/Rules.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"
#include "script/StatementCatalogue.h"
#include "script/StatementForm.h"
#include "script/StatementTable.h"
#include "std/CodePage1252.h"
#include "std/StripQuotes.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

bool IsBlank(char16_t c) { return c <= 32; }

// A column as LineFacts keeps it: a line longer than its range is cut short there.
std::uint32_t Column(std::size_t at) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(at, UINT32_MAX));
}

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

// The keyword of a password setting that `text` begins with, when it is no statement as written
// (blanks before its "=", say).
std::optional<std::string> SecretLookingKeyword(std::string_view text) {
  const std::size_t end = text.find_first_of(" \t=");
  const std::string word = AsciiUpperCopy(text.substr(0, end));
  for (const Statement& row : Statements()) {
    if (row.secret && TrimControl(row.keyword.substr(0, row.keyword.size() - 1)) == word) {
      return std::string(row.keyword.substr(0, row.keyword.size() - 1));
    }
  }
  return std::nullopt;
}

}  // namespace

void LineFacts::SetName(std::string_view name) {
  m_texts.replace(0, m_nameLength, name);
  m_nameLength = static_cast<std::uint32_t>(name.size());
}

void LineFacts::SetDetail(Role role, std::string_view text) {
  if (m_role == Role::Fault || text.empty()) return;
  m_role = role;
  m_texts.replace(m_nameLength, std::string::npos, text);
}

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
  const std::size_t nul = line.find(u'\0');
  facts.nul = nul != std::u16string_view::npos;
  facts.nulAt = facts.nul ? Column(nul) : 0;
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  facts.wordStart = Column(start);
  facts.wordEnd = Column(end);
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
        facts.SetFormFault(Cp1252ToUtf8(*fault));
      }
      std::size_t nameEnd = line.size();
      while (nameEnd > start + 1 && IsBlank(line[nameEnd - 1])) --nameEnd;
      facts.nameStart = Column(start + 1);
      facts.nameEnd = Column(nameEnd);
      facts.SetName(AsciiUpperCopy(bytes.substr(facts.nameStart, nameEnd - facts.nameStart)));
      return facts;
    }
    case LineKind::Unrecognised:
      facts.kind = LineFacts::Kind::Unrecognised;
      if (const std::optional<std::string> keyword = SecretLookingKeyword(TrimControl(bytes))) {
        // A mistyped password setting ("PASSWORD =x") is told how to write it, its value never
        // shown.
        facts.SetFormFault("write " + *keyword + "=\"...\" without blanks before the \"=\"");
      }
      return facts;
    case LineKind::Statement:
      break;
  }
  facts.kind = LineFacts::Kind::Statement;
  facts.command = static_cast<std::int16_t>(c.command);
  facts.wordEnd = Column(std::min(line.size(), start + CommandTable[c.command].size()));
  if (!CheckScriptLine(bytes, dialEntries).text.empty()) facts.dialEntryUnknown = true;
  const std::string_view text = TrimControl(bytes);
  const Statement* row = StatementFor(c.command);
  // An IF whose condition is refused still opens a block, so that its ENDIF is not stray.
  const KeywordRole role = kCatalogue[static_cast<std::size_t>(c.command)].role;
  facts.block = role == KeywordRole::OpensBlock || role == KeywordRole::SplitsBlock ||
                role == KeywordRole::ClosesBlock;
  if (const std::optional<std::string> fault = FormFault(c, text)) {
    facts.SetFormFault(Cp1252ToUtf8(*fault));
    facts.notCarriedOut = row == nullptr;
  } else if (row != nullptr) {
    const std::string_view arguments = TrimControl(text.substr(CommandTable[c.command].size()));
    facts.SetDeclared(DeclaredVariable(row->id, arguments));
    if (row->id == StatementId::AllParams) {
      const std::optional<RepeatedStatement> repeated = Repeated(arguments);
      facts.SetAssigned(AssignedVariable(StatementFor(repeated->command)->id, repeated->arguments));
    } else {
      facts.SetAssigned(AssignedVariable(row->id, arguments));
    }
  }
  if (Is(c.command, StatementId::Goto)) {
    std::size_t a = 0;
    std::size_t b = 0;
    FirstArgument(line, facts.wordEnd, a, b);
    facts.nameStart = Column(a);
    facts.nameEnd = Column(b);
    facts.SetName(AsciiUpperCopy(bytes.substr(facts.nameStart, facts.nameEnd - facts.nameStart)));
  }
  if (Is(c.command, StatementId::Include)) {
    std::size_t a = 0;
    std::size_t b = 0;
    FirstArgument(line, facts.wordEnd, a, b);
    facts.SetInclude(bytes.substr(a, b - a));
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
         f.dialEntryUnknown || f.nul || Is(f.command, StatementId::Goto) || !f.include().empty() ||
         !f.formFault().empty() || f.block || !f.declared().empty() || !f.assigned().empty() ||
         LoopKindOf(f.command) == LoopStep::Kind::Pace;
}

std::string CanonicalFileName(const std::string& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path : canonical.string();
}

IncludedText ReadIncludedFile(const std::string& name, const std::string& folder) {
  fs::path target(name);
  if (target.is_relative() && !folder.empty()) target = fs::path(folder) / target;
  IncludedText text;
  text.path = CanonicalFileName(target.string());
  text.folder = target.parent_path().string();
  try {
    text.bytes = ReadFileBytes(target.string());
  } catch (const std::exception& e) {
    // The reason names the file by its bytes; the message names it in UTF-8.
    const std::string shown = (target == fs::path(name) ? fs::path(Cp1252ToUtf8(name))
                                                        : fs::path(folder) / Cp1252ToUtf8(name))
                                  .string();
    const std::string why = e.what();
    const std::string raw = target.string();
    const bool notAFile = why.starts_with(raw) && why.size() > raw.size();
    text.failure = "the included file " + shown +
                   (notAFile ? Cp1252ToUtf8(why.substr(raw.size())) : " cannot be read");
  }
  return text;
}

namespace {

// One line of the script as the runner takes it in: of the document, or of an included file.
struct Item {
  const LineFacts* facts;
  std::size_t anchor;         // the document's line: this one, or the #INCLUDE that took it in
  std::size_t line;           // in its own file
  const std::string* within;  // the included file as the including one names it; null: the
                              // document
};

// The lines of the document and of its includes, in the order the runner takes them in, and
// what stops an include from being taken in.
class IncludeWalk {
 public:
  IncludeWalk(const IncludeResolver& resolve, std::string folder, const std::string& document,
              std::vector<Finding>& found, std::size_t lineCount)
      : m_resolve(resolve), m_folder(std::move(folder)), m_found(found), m_lineCount(lineCount) {
    if (!document.empty()) m_outer = document;
  }

  std::vector<Item> items;

  void Take(const LineFacts& f, std::size_t anchor, std::size_t line, const std::string* within) {
    items.push_back({&f, anchor, line, within});
    if (f.include().empty() || !f.formFault().empty() || !m_resolve) return;
    // An include of the document resolves from the document's folder, one of an included file
    // from that file's folder.
    Include(f, anchor, line, within, within == nullptr ? m_folder : m_folders.back());
  }

 private:
  void Refuse(std::size_t anchor, std::size_t line, const std::string* within,
              const std::string& why, std::string_view rule) {
    // An include that cannot be read is named as such, as Vxcheck has always named it.
    const bool unread = rule == rule::kIncludeUnreadable && why.starts_with("the included file");
    m_found.push_back(
        {anchor, 0, 0, Finding::Level::Refusal,
         Within(within, line) + why + (unread ? "" : ": the runner refuses the script"), rule,
         within == nullptr ? std::string() : *within, line, why});
  }

  void Include(const LineFacts& f, std::size_t anchor, std::size_t line, const std::string* within,
               const std::string& folder) {
    if (++m_includes > kMaxIncludes) {
      Refuse(anchor, line, within,
             "more than " + std::to_string(kMaxIncludes) + " includes are taken in",
             rule::kIncludeUnreadable);
      return;
    }
    IncludedText text = m_resolve(std::string(f.include()), folder);
    if (text.path == m_outer ||
        std::find(m_including.begin(), m_including.end(), text.path) != m_including.end()) {
      Refuse(anchor, line, within, "\"" + Cp1252ToUtf8(f.include()) + "\" includes itself",
             rule::kIncludeUnreadable);
      return;
    }
    if (m_including.size() + 1 > static_cast<std::size_t>(kMaxIncludeDepth)) {
      Refuse(anchor, line, within,
             "includes are nested more than " + std::to_string(kMaxIncludeDepth) + " deep",
             rule::kIncludeUnreadable);
      return;
    }
    if (!text.bytes) {
      Refuse(anchor, line, within, text.failure, rule::kIncludeUnreadable);
      return;
    }
    const std::string& name = m_names.emplace_back(Cp1252ToUtf8(f.include()));
    if (const std::optional<std::size_t> nul = NulByteLine(*text.bytes)) {
      Refuse(anchor, *nul, &name, kNulByteFault, rule::kNulByte);
      return;
    }
    std::vector<std::string> lines = SplitScriptBytes(*text.bytes);
    UnscrambleMarkedLines(lines);
    m_lineCount += lines.size();
    if (m_lineCount > kMaxProgramLines) {
      Refuse(anchor, 0, &name,
             "the script and its includes hold more than " + std::to_string(kMaxProgramLines) +
                 " lines",
             rule::kIncludeUnreadable);
      return;
    }
    m_including.push_back(std::move(text.path));
    m_folders.push_back(text.folder);
    std::vector<LineFacts>& facts = m_facts.emplace_back();
    facts.reserve(lines.size());
    for (const std::string& raw : lines) facts.push_back(AnalyseLine(Cp1252Decode(raw), {}));
    for (std::size_t i = 0; i < facts.size(); ++i) {
      if (Notable(facts[i])) Take(facts[i], anchor, i, &name);
    }
    m_including.pop_back();
    m_folders.pop_back();
  }

  const IncludeResolver& m_resolve;
  std::string m_folder;
  std::vector<Finding>& m_found;
  std::size_t m_lineCount;
  std::size_t m_includes = 0;
  std::vector<std::string> m_including;        // the files being taken in, outermost first
  std::vector<std::string> m_folders;          // their folders
  std::string m_outer;                         // the document's own file, when known
  std::deque<std::vector<LineFacts>> m_facts;  // of the included files, kept for `items`
  std::deque<std::string> m_names;

 public:
  static std::string Within(const std::string* within, std::size_t line) {
    return within == nullptr ? std::string()
                             : "in " + *within + ", line " + std::to_string(line + 1) + ": ";
  }
};

}  // namespace

std::vector<Finding> AnalyseScript(const std::vector<LineFacts>& lines,
                                   const std::vector<std::uint8_t>& notable,
                                   const std::string& folder, const IncludeResolver& resolve,
                                   const std::string& document) {
  std::vector<Finding> found;
  std::vector<Finding> includeFaults;
  if (lines.size() > kMaxProgramLines) {
    const std::string why =
        "the script and its includes hold more than " + std::to_string(kMaxProgramLines) + " lines";
    found.push_back({0, 0, 0, Finding::Level::Refusal, why + ": the runner refuses the script",
                     rule::kIncludeUnreadable, std::string(), 0, why});
  }
  IncludeWalk walk(resolve, folder, document, includeFaults, lines.size());
  std::optional<std::size_t> nulLine;  // the line a NUL ends the text in
  for (std::size_t i = 0; i < lines.size() && i < notable.size(); ++i) {
    if (notable[i] == 0) continue;
    // The text ends at a NUL: nothing after it is read.
    if (lines[i].nul) {
      nulLine = i;
      break;
    }
    walk.Take(lines[i], i, i, nullptr);
  }
  const std::vector<Item>& items = walk.items;
  // The place a finding of an item stands: its own, or the whole #INCLUDE that took it in.
  auto place = [&lines](const Item& item, std::size_t start, std::size_t end) {
    if (item.within == nullptr) return std::pair{start, end};
    const LineFacts& include = lines[item.anchor];
    return std::pair<std::size_t, std::size_t>{include.wordStart, include.wordEnd};
  };
  auto add = [&](const Item& item, std::size_t start, std::size_t end, Finding::Level level,
                 std::string message, std::string_view rule) {
    const auto [from, to] = place(item, start, end);
    std::string reason = message;
    if (level == Finding::Level::Refusal) message += ": the runner refuses the script";
    if (item.within != nullptr) {
      // What an included file holds is what the runner refuses, whatever it is in the document.
      if (level == Finding::Level::Fault) message += ": the runner refuses the script";
      if (level != Finding::Level::Warning) level = Finding::Level::Refusal;
      message = IncludeWalk::Within(item.within, item.line) + message;
    }
    found.push_back({item.anchor, from, to, level, std::move(message), rule,
                     item.within == nullptr ? std::string() : *item.within, item.line,
                     std::move(reason)});
  };
  std::map<std::string, std::size_t, std::less<>> labels;
  std::set<std::string, std::less<>> variables;
  std::vector<BlockStatement> blockStatements;
  for (std::size_t k = 0; k < items.size(); ++k) {
    const LineFacts& f = *items[k].facts;
    if (f.kind == LineFacts::Kind::Label && f.formFault().empty() &&
        !labels.emplace(f.name(), k).second) {
      add(items[k], f.nameStart, f.nameEnd, Finding::Level::Refusal,
          "the label \"" + Cp1252ToUtf8(f.name()) + "\" is defined twice", rule::kLabelTwice);
    }
    if (!f.declared().empty()) variables.insert(AsciiUpperCopy(f.declared()));
    if (f.block) blockStatements.push_back({StatementFor(f.command)->id, static_cast<int>(k)});
  }
  const std::optional<BlockFault> blockFault = MatchIfBlocks(blockStatements).fault;
  // Loops are looked for in the document alone; an include may pace one.
  std::vector<std::size_t> own;  // the items of the document
  std::vector<LoopStep> steps;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].within != nullptr) continue;
    own.push_back(k);
    const LineFacts& f = *items[k].facts;
    LoopStep& step = steps.emplace_back();
    if (f.kind == LineFacts::Kind::Label) {
      if (f.formFault().empty()) step = {LoopStep::Kind::Label, f.name()};
    } else if (!f.include().empty()) {
      step.kind = LoopStep::Kind::Pace;
    } else if (f.kind == LineFacts::Kind::Statement) {
      // A refused IF still paces; a refused GOTO names no label, so it leaves any stretch.
      step.kind = LoopKindOf(f.command);
      if (step.kind == LoopStep::Kind::Jump && f.formFault().empty()) step.name = f.name();
    }
  }
  // The label of each busy loop's GOTO, by the GOTO's item.
  std::map<std::size_t, std::size_t> loopLabels;
  for (const BusyLoop& loop : FindBusyLoops(steps)) {
    loopLabels.emplace(own[loop.jump], own[loop.label]);
  }
  std::size_t nextFault = 0;  // the include faults, in their place among the items
  for (std::size_t k = 0; k <= items.size(); ++k) {
    const std::size_t anchor = k < items.size() ? items[k].anchor : lines.size();
    while (nextFault < includeFaults.size() && includeFaults[nextFault].line < anchor) {
      Finding fault = includeFaults[nextFault++];
      fault.start = lines[fault.line].wordStart;
      fault.end = lines[fault.line].wordEnd;
      found.push_back(std::move(fault));
    }
    if (k == items.size()) break;
    const Item& item = items[k];
    const LineFacts& f = *item.facts;
    if (f.kind == LineFacts::Kind::Unrecognised) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Fault,
          "no command of the language begins this line" +
              (f.formFault().empty() ? std::string() : " (" + std::string(f.formFault()) + ")"),
          rule::kNotAStatement);
    }
    if (f.dialEntryUnknown && item.within == nullptr) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Fault, std::string(kDialEntryNotFound),
          rule::kDialEntryUnknown);
    }
    if (!f.formFault().empty() && f.kind != LineFacts::Kind::Unrecognised) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Refusal, std::string(f.formFault()),
          f.notCarriedOut ? rule::kNotCarriedOut : rule::kStatementForm);
    }
    if (blockFault && blockFault->at == static_cast<int>(k)) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Refusal, blockFault->message,
          rule::kBlockMismatch);
    }
    if (!f.assigned().empty() && !variables.contains(AsciiUpperCopy(f.assigned()))) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Refusal,
          Cp1252ToUtf8(UndeclaredFault(f.assigned())), rule::kUndeclared);
    }
    if (Is(f.command, StatementId::Goto) && f.formFault().empty() && !labels.contains(f.name())) {
      add(item, f.nameStart, f.nameEnd, Finding::Level::Refusal,
          "GOTO finds no label \"" + Cp1252ToUtf8(f.name()) + "\"", rule::kNoSuchLabel);
    }
    if (const auto loop = loopLabels.find(k); loop != loopLabels.end()) {
      add(item, f.wordStart, f.wordEnd, Finding::Level::Warning,
          Cp1252ToUtf8(
              BusyLoopMessage(items[loop->second].facts->name(), items[loop->second].line + 1)),
          rule::kBusyLoop);
    }
  }
  // A NUL ends the text: the last line looked at.
  if (nulLine) {
    const LineFacts& f = lines[*nulLine];
    found.push_back({*nulLine, f.nulAt, f.nulAt + 1u, Finding::Level::Fault,
                     std::string(kNulByteFault), rule::kNulByte, std::string(), *nulLine,
                     std::string(kNulByteFault)});
  }
  return found;
}

std::vector<Finding> Findings(const std::vector<LineFacts>& lines,
                              const std::vector<std::uint8_t>& notable, const std::string& folder,
                              const std::function<bool(const std::string& path)>& readable) {
  if (folder.empty()) return AnalyseScript(lines, notable, folder, IncludeResolver());
  if (!readable) return AnalyseScript(lines, notable, folder, ReadIncludedFile);
  // Only whether each include can be read is known: one that can is taken as empty.
  const IncludeResolver resolve = [&readable](const std::string& name, const std::string& from) {
    auto place = [&from](const std::string& file) {
      return fs::path(file).is_relative() ? fs::path(from) / file : fs::path(file);
    };
    IncludedText text;
    text.path = place(name).string();
    text.folder = place(name).parent_path().string();
    if (readable(text.path)) {
      text.bytes.emplace();
    } else {
      text.failure = "the included file " + place(Cp1252ToUtf8(name)).string() + " cannot be read";
    }
    return text;
  };
  return AnalyseScript(lines, notable, folder, resolve);
}
