#include "runner/Program.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "runner/HostAddress.h"
#include "runner/RunLog.h"
#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "script/Rules.h"
#include "script/ScrambleText.h"
#include "script/ScriptAnalysis.h"
#include "script/ScriptArgs.h"
#include "script/ScriptFile.h"
#include "script/StatementForm.h"
#include "script/StatementTable.h"
#include "std/CodePage1252.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

std::string Display(const std::string& file) { return fs::path(file).filename().string(); }

// The includes as the pre-run check read them, by the name an #INCLUDE gives and the folder it
// resolves from, so that the program is built from the very bytes that were checked.
class CheckedIncludes {
 public:
  IncludedText Resolve(const std::string& name, const std::string& folder) {
    const auto key = std::pair{name, folder};
    if (const auto known = m_read.find(key); known != m_read.end()) return known->second;
    return m_read.emplace(key, ReadIncludedFile(name, folder)).first->second;
  }
  const IncludedText* Find(const std::string& name, const std::string& folder) const {
    const auto known = m_read.find(std::pair{name, folder});
    return known == m_read.end() ? nullptr : &known->second;
  }

 private:
  std::map<std::pair<std::string, std::string>, IncludedText> m_read;
};

// The first thing the whole-script analysis finds that the runner will not run: what it refuses,
// and the faulty lines (a line of no statement, a NUL byte) but for a dial-up entry, which the
// runner looks for only when it dials.
const Finding* FirstRefusal(const std::vector<Finding>& found) {
  const Finding* first = nullptr;
  for (const Finding& f : found) {
    if (f.level == Finding::Level::Warning || f.rule == rule::kDialEntryUnknown) continue;
    if (first == nullptr || f.line < first->line) first = &f;
  }
  return first;
}

class Compiler {
 public:
  Program Run(const std::vector<std::string>& lines, const std::string& file,
              const std::string& folder) {
    m_mainFolder = folder.empty() ? fs::path(file).parent_path().string() : folder;
    Check(lines, file);
    Take(lines, file, m_mainFolder);
    Link();
    FindSecretNames();
    return std::move(m_program);
  }

 private:
  // The pre-run check: the analysis that Vxcheck --runner and vxls make, includes read from the
  // file system.
  void Check(const std::vector<std::string>& lines, const std::string& file) {
    std::vector<LineFacts> facts;
    std::vector<std::uint8_t> notable;
    facts.reserve(lines.size());
    notable.reserve(lines.size());
    for (const std::string& line : lines) {
      facts.push_back(AnalyseLine(Cp1252Decode(line), {}));
      notable.push_back(Notable(facts.back()) ? 1 : 0);
    }
    const IncludeResolver resolve = [this](const std::string& name, const std::string& from) {
      return m_includes.Resolve(name, from);
    };
    const std::vector<Finding> found =
        AnalyseScript(facts, notable, m_mainFolder, resolve, CanonicalFileName(file));
    if (const Finding* refused = FirstRefusal(found)) {
      throw ScriptError(refused->within.empty() ? file : refused->within,
                        static_cast<int>(refused->withinLine) + 1, refused->reason);
    }
  }

  // What the check has ruled out, found all the same: the check and the program disagree.
  [[noreturn]] static void Unchecked(const std::string& file, int line, const std::string& why) {
    throw ScriptError(file, line, why + " (the pre-run check let it pass)");
  }

  void Take(const std::vector<std::string>& lines, const std::string& file,
            const std::string& folder) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      TakeLine(lines[i], file, static_cast<int>(i) + 1, folder);
    }
  }

  void TakeLine(const std::string& raw, const std::string& file, int line,
                const std::string& folder) {
    const std::string_view text = TrimControl(raw);
    const LineClass kind = ClassifyLine(text);
    if (kind.kind == LineKind::Blank || kind.kind == LineKind::Comment) return;
    Instruction in;
    in.file = file;
    in.line = line;
    in.text = std::string(text);
    if (kind.kind == LineKind::Unrecognised || FormFault(kind, text)) {
      Unchecked(file, line, "no statement the runner carries out");
    }
    if (kind.kind == LineKind::Label) {
      in.arguments = std::string(TrimControl(text.substr(1)));
      m_program.code.push_back(std::move(in));
      return;
    }
    in.command = kind.command;
    in.arguments = std::string(TrimControl(text.substr(Keyword(kind.command).size())));
    const StatementId id = StatementFor(in.command)->id;
    if (id == StatementId::Include) {
      Include(in, folder);
      return;
    }
    if (id == StatementId::If) in.condition = ParseCondition(in.arguments);
    if (id == StatementId::AllParams) {
      RepeatedStatement repeated = *Repeated(in.arguments);
      in.innerCommand = repeated.command;
      in.innerArguments = std::move(repeated.arguments);
    }
    m_program.code.push_back(std::move(in));
  }

  void Include(const Instruction& in, const std::string& folder) {
    // The include's name as the analysis reads it from the line.
    const std::string name(AnalyseLine(Cp1252Decode(in.text), {}).include());
    const IncludedText* text = m_includes.Find(name, folder);
    if (text == nullptr || !text->bytes) Unchecked(in.file, in.line, "an include not read");
    fs::path target(name);
    if (target.is_relative() && !folder.empty()) target = fs::path(folder) / target;
    std::vector<std::string> lines = SplitScriptBytes(*text->bytes);
    UnscrambleMarkedLines(lines);
    Take(lines, target.string(), text->folder);
  }

  // Matches IF, ELSE and ENDIF, finds every GOTO's label, and checks that assigned variables are
  // declared.
  void Link() {
    std::map<std::string, int> labels;
    std::set<std::string> variables;
    std::vector<BlockStatement> blockStatements;
    for (std::size_t i = 0; i < m_program.code.size(); ++i) {
      const Instruction& in = m_program.code[i];
      if (in.command < 0) {
        const std::string name = AsciiUpperCopy(in.arguments);
        if (!labels.emplace(name, static_cast<int>(i)).second) {
          Unchecked(in.file, in.line, "the label \"" + in.arguments + "\" is defined twice");
        }
        continue;
      }
      const StatementId id = StatementFor(in.command)->id;
      if (const std::string declared = DeclaredVariable(id, in.arguments); !declared.empty()) {
        variables.insert(AsciiUpperCopy(declared));
      }
      if (id == StatementId::If || id == StatementId::Else || id == StatementId::EndIf) {
        blockStatements.push_back({id, static_cast<int>(i)});
      }
    }
    const IfBlocks blocks = MatchIfBlocks(blockStatements);
    for (const IfBlock& block : blocks.blocks) {
      Instruction& start = m_program.code[static_cast<std::size_t>(block.ifAt)];
      if (block.elseAt >= 0) {
        start.jump = block.elseAt + 1;
        m_program.code[static_cast<std::size_t>(block.elseAt)].jump = block.endAt + 1;
      } else {
        start.jump = block.endAt + 1;
      }
    }
    for (std::size_t i = 0; i < m_program.code.size(); ++i) {
      Instruction& in = m_program.code[i];
      if (blocks.fault && blocks.fault->at == static_cast<int>(i)) {
        Unchecked(in.file, in.line, blocks.fault->message);
      }
      if (in.command < 0) continue;
      const StatementId id = StatementFor(in.command)->id;
      if (id == StatementId::Goto) {
        const std::string target = SplitArguments(in.arguments).front();
        const auto label = labels.find(AsciiUpperCopy(target));
        if (label == labels.end()) Unchecked(in.file, in.line, "GOTO finds no label");
        in.jump = label->second;
        continue;
      }
      const bool repeated = id == StatementId::AllParams;
      const std::string assigned =
          repeated ? AssignedVariable(StatementFor(in.innerCommand)->id, in.innerArguments)
                   : AssignedVariable(id, in.arguments);
      if (!assigned.empty() && !variables.contains(AsciiUpperCopy(assigned))) {
        Unchecked(in.file, in.line, UndeclaredFault(assigned));
      }
    }
  }

  // The names that feed a password setting, and by LET the names that feed those, until no new
  // name turns up.
  void FindSecretNames() {
    std::set<std::string>& secret = m_program.secretNames;
    auto statementOf = [](const Instruction& in, int& command) -> const std::string& {
      const bool repeated = in.innerCommand >= 0;
      command = repeated ? in.innerCommand : in.command;
      return repeated ? in.innerArguments : in.arguments;
    };
    for (const Instruction& in : m_program.code) {
      if (in.command < 0) continue;
      int command = -1;
      const std::string& arguments = statementOf(in, command);
      // The names a password setting uses, and those in the password of a URL's user
      // information ("ftp://u:%%PW%%@host") wherever it is written.
      if (StatementFor(command)->secret) {
        for (std::string& name : ReferencedNames(arguments)) secret.insert(std::move(name));
      }
      for (std::string& name : ReferencedNames(UrlPassword(arguments))) {
        secret.insert(std::move(name));
      }
    }
    for (std::size_t before = 0; before != secret.size();) {
      before = secret.size();
      for (const Instruction& in : m_program.code) {
        if (in.command < 0) continue;
        int command = -1;
        const std::string& arguments = statementOf(in, command);
        if (!Is(command, StatementId::Let)) continue;
        const std::size_t eq = arguments.find('=');
        if (!secret.contains(AsciiUpperCopy(TrimControl(arguments.substr(0, eq))))) continue;
        for (std::string& name : ReferencedNames(arguments.substr(eq + 1))) {
          secret.insert(std::move(name));
        }
      }
    }
  }

  Program m_program;
  CheckedIncludes m_includes;
  std::string m_mainFolder;  // where the main file's relative includes resolve
};

}  // namespace

ScriptError::ScriptError(std::string file, int line, const std::string& reason)
    : std::runtime_error(Display(file) + ":" + std::to_string(line) + ": " + reason),
      m_file(std::move(file)),
      m_line(line) {}

Program CompileLines(const std::vector<std::string>& lines, const std::string& file,
                     const std::string& folder) {
  return Compiler().Run(lines, file, folder);
}

std::vector<std::string> ReadScriptLines(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::vector<std::string> lines = SplitScriptBytes(bytes);
  // A NUL ends the text; the line it stands in keeps it, for the check to refuse there.
  if (const std::optional<std::size_t> nul = NulByteLine(bytes)) {
    lines.resize(*nul + 1);
    lines.back() += '\0';
  }
  UnscrambleMarkedLines(lines);
  return lines;
}

Program LoadProgram(const std::string& path) { return CompileLines(ReadScriptLines(path), path); }
