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
#include "script/ScrambleText.h"
#include "script/ScriptArgs.h"
#include "script/ScriptFile.h"
#include "script/StatementForm.h"
#include "script/StatementTable.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

std::string Display(const std::string& file) { return fs::path(file).filename().string(); }

class Compiler {
 public:
  Program Run(const std::vector<std::string>& lines, const std::string& file,
              const std::string& folder) {
    m_mainFile = file;
    m_mainFolder = folder;
    Take(lines, file, 0);
    Link();
    FindSecretNames();
    return std::move(m_program);
  }

 private:
  [[noreturn]] static void Fail(const std::string& file, int line, const std::string& why) {
    throw ScriptError(file, line, why);
  }

  void Take(const std::vector<std::string>& lines, const std::string& file, int depth) {
    m_lineCount += lines.size();
    if (m_lineCount > kMaxProgramLines) {
      Fail(file, 1,
           "the script and its includes hold more than " + std::to_string(kMaxProgramLines) +
               " lines");
    }
    m_including.push_back(CanonicalName(file));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      TakeLine(lines[i], file, static_cast<int>(i) + 1, depth);
    }
    m_including.pop_back();
  }

  // The file's full name with links resolved, for finding an include cycle; the name as given
  // when the system cannot resolve it (the read that follows reports why).
  static std::string CanonicalName(const std::string& file) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(file, ec), ec);
    return ec ? file : canonical.string();
  }

  void TakeLine(const std::string& raw, const std::string& file, int line, int depth) {
    const std::string_view text = TrimControl(raw);
    const LineClass kind = ClassifyLine(text);
    if (kind.kind == LineKind::Blank || kind.kind == LineKind::Comment) return;
    Instruction in;
    in.file = file;
    in.line = line;
    in.text = std::string(text);
    if (kind.kind == LineKind::Unrecognised) {
      // A mistyped password setting ("PASSWORD =x") shows its keyword, never its value.
      if (const std::optional<std::string> keyword = SecretLookingKeyword(text)) {
        Fail(file, line,
             "a line that begins with \"" + *keyword +
                 "\" is no statement of the script language (the value is not shown; write " +
                 *keyword + "=\"...\" without blanks before the \"=\")");
      }
      Fail(file, line, "\"" + in.text + "\" is no statement of the script language");
    }
    if (const std::optional<std::string> fault = FormFault(kind, text)) Fail(file, line, *fault);
    if (kind.kind == LineKind::Label) {
      in.arguments = std::string(TrimControl(text.substr(1)));
      m_program.code.push_back(std::move(in));
      return;
    }
    in.command = kind.command;
    in.arguments = std::string(TrimControl(text.substr(Keyword(kind.command).size())));
    const StatementId id = StatementFor(in.command)->id;
    if (id == StatementId::Include) {
      Include(in, depth);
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

  void Include(const Instruction& in, int depth) {
    const std::string name = SplitArguments(in.arguments).front();
    if (++m_includeCount > kMaxIncludes) {
      Fail(in.file, in.line,
           "more than " + std::to_string(kMaxIncludes) + " includes are taken in");
    }
    fs::path target(name);
    if (target.is_relative()) {
      const bool main = depth == 0 && in.file == m_mainFile && !m_mainFolder.empty();
      target = (main ? fs::path(m_mainFolder) : fs::path(in.file).parent_path()) / target;
    }
    const std::string canonical = CanonicalName(target.string());
    if (std::find(m_including.begin(), m_including.end(), canonical) != m_including.end()) {
      Fail(in.file, in.line, "\"" + target.string() + "\" includes itself");
    }
    if (depth + 1 > kMaxIncludeDepth) {
      Fail(in.file, in.line,
           "includes are nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
    }
    std::vector<std::string> lines;
    try {
      lines = ReadScriptLines(target.string());
    } catch (const ScriptError&) {
      throw;
    } catch (const std::exception& e) {
      Fail(in.file, in.line, std::string("the included script cannot be read: ") + e.what());
    }
    Take(lines, target.string(), depth + 1);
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
          Fail(in.file, in.line, "the label \"" + in.arguments + "\" is defined twice");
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
        Fail(in.file, in.line, blocks.fault->message);
      }
      if (in.command < 0) continue;
      const StatementId id = StatementFor(in.command)->id;
      if (id == StatementId::Goto) {
        const std::string target = SplitArguments(in.arguments).front();
        const auto label = labels.find(AsciiUpperCopy(target));
        if (label == labels.end()) Fail(in.file, in.line, "GOTO finds no label \"" + target + "\"");
        in.jump = label->second;
        continue;
      }
      const bool repeated = id == StatementId::AllParams;
      const std::string assigned =
          repeated ? AssignedVariable(StatementFor(in.innerCommand)->id, in.innerArguments)
                   : AssignedVariable(id, in.arguments);
      if (!assigned.empty() && !variables.contains(AsciiUpperCopy(assigned))) {
        Fail(in.file, in.line, UndeclaredFault(assigned));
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

  // The keyword of a password setting that `text` begins with, when it is no statement as
  // written (blanks before its "=", say).
  static std::optional<std::string> SecretLookingKeyword(std::string_view text) {
    const std::size_t end = text.find_first_of(" \t=");
    const std::string word = AsciiUpperCopy(text.substr(0, end));
    for (const Statement& row : Statements()) {
      if (row.secret && TrimControl(row.keyword.substr(0, row.keyword.size() - 1)) == word) {
        return std::string(row.keyword.substr(0, row.keyword.size() - 1));
      }
    }
    return std::nullopt;
  }

  Program m_program;
  std::vector<std::string> m_including;
  std::size_t m_includeCount = 0;
  std::string m_mainFile;
  std::string m_mainFolder;  // where the main file's includes resolve; empty: its own folder
  std::size_t m_lineCount = 0;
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
  if (const std::optional<std::size_t> nul = NulByteLine(bytes)) {
    throw ScriptError(path, static_cast<int>(*nul) + 1,
                      "a NUL byte stands in this line; the text after it would be lost");
  }
  std::vector<std::string> lines = SplitScriptBytes(bytes);
  UnscrambleMarkedLines(lines);
  return lines;
}

Program LoadProgram(const std::string& path) { return CompileLines(ReadScriptLines(path), path); }
