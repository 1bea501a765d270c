#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the whole-script analysis (of the language server, and of Vxcheck --runner) knows of one
// line of a script, computed from the line alone, so that an edit re-reads only the lines it
// touched. Columns are UTF-16 code units. Kept small, since a document holds one a line (64
// bytes): flags and columns in a few bytes, and the texts the line names (a label, a variable, a
// file, a refusal) in one string, which for short names needs no memory of its own.
struct LineFacts {
  enum class Kind : std::uint8_t { Blank, Comment, Label, Statement, Unrecognised };
  Kind kind = Kind::Blank;
  bool dialEntryUnknown = false;  // a DIALENTRY= naming no dial-up entry
  bool nul = false;               // the line holds a NUL character
  bool notCarriedOut = false;     // formFault(): a statement the runner does not carry out
  bool block = false;             // an IF, ELSE or ENDIF

 private:
  enum class Role : std::uint8_t { None, Fault, Declared, Assigned, Include };
  Role m_role = Role::None;  // what m_texts holds after the name (here, where it takes no room)

 public:
  std::int16_t command = -1;    // the statement's place in the command table
  std::uint32_t wordStart = 0;  // the first word: the keyword, the label, or the unknown word
  std::uint32_t wordEnd = 0;
  std::uint32_t nameStart = 0;  // where the label's name or the GOTO's target stands
  std::uint32_t nameEnd = 0;
  std::uint32_t nulAt = 0;  // where the first NUL stands

  // A label's name, or a GOTO's target, upper-cased; else empty.
  std::string_view name() const { return std::string_view(m_texts).substr(0, m_nameLength); }
  // What the runner refuses in this line by itself, in UTF-8; else empty.
  std::string_view formFault() const { return Detail(Role::Fault); }
  // The variable a declaration names, as written.
  std::string_view declared() const { return Detail(Role::Declared); }
  // The variable LET or INPUT (ALLPARAMS LET too) assigns, as written.
  std::string_view assigned() const { return Detail(Role::Assigned); }
  // The file an #INCLUDE names, as written; empty when the line is refused (formFault()).
  std::string_view include() const { return Detail(Role::Include); }

  void SetName(std::string_view name);
  // A fault takes the place of what the line would name otherwise (but its name).
  void SetFormFault(std::string_view fault) { SetDetail(Role::Fault, fault); }
  void SetDeclared(std::string_view variable) { SetDetail(Role::Declared, variable); }
  void SetAssigned(std::string_view variable) { SetDetail(Role::Assigned, variable); }
  void SetInclude(std::string_view file) { SetDetail(Role::Include, file); }

 private:
  std::string_view Detail(Role role) const {
    return m_role == role ? std::string_view(m_texts).substr(m_nameLength) : std::string_view();
  }
  void SetDetail(Role role, std::string_view text);
  std::uint32_t m_nameLength = 0;
  std::string m_texts;  // the name, then the detail that m_role names
};

// `dialEntries`: the dial-up entry names, as script bytes.
LineFacts AnalyseLine(std::u16string_view line, const std::vector<std::string>& dialEntries);

// A line as the script bytes it stands for: each character in Windows-1252, one that the code
// page cannot hold as "?".
std::string ScriptBytes(std::u16string_view line);

// The dial-up entries of the system: the names of the pppd peer files.
std::vector<std::string> SystemDialEntries(const std::string& peersFolder = "/etc/ppp/peers");

struct Finding {
  enum class Level : std::uint8_t {
    Fault,    // a faulty line, as Vxcheck --all reports it
    Refusal,  // what the runner's pre-run check refuses
    Warning,  // what the runner runs, but likely not as meant (a loop that never ends)
  };
  std::size_t line;
  std::size_t start;
  std::size_t end;
  Level level;
  std::string message;
  std::string_view rule;  // its id (script/Rules.h)
  // Where the line it is about stands, as the runner names it: an included file as the
  // including one names it (empty: the document itself) and the line in it, from 0.
  std::string within;
  std::size_t withinLine = 0;
  // The words alone, as the runner's log gives them after the file and line (UTF-8).
  std::string reason;

  bool operator==(const Finding&) const = default;
};

// Whether a line can give a finding, defines a label or paces a loop (FindBusyLoops): the only
// lines Findings looks at.
bool Notable(const LineFacts& f);

// An included file as a resolver gives it: its bytes, or why it cannot be had.
struct IncludedText {
  std::string path;    // the file's full name (links resolved where it exists): finds cycles
  std::string folder;  // where its own relative includes resolve: the folder it was found in
  std::optional<std::string> bytes;
  std::string failure;  // when there are no bytes: why, in UTF-8 ("... cannot be read: ...")
};

// Gives the file an #INCLUDE names: `name` as written (script bytes), `folder` the folder of the
// including file, against which a relative name resolves.
using IncludeResolver =
    std::function<IncludedText(const std::string& name, const std::string& folder)>;

// Includes read from the file system, as the runner reads them: regular files only, named in
// failures with the shared wording (ScriptFile.h).
IncludedText ReadIncludedFile(const std::string& name, const std::string& folder);

// Every finding of the script: the faulty lines, and what the runner's pre-run check refuses:
// a line's form (FormFault), labels defined twice, jumps to labels that are nowhere, IF, ELSE and
// ENDIF that do not match, variables assigned but never declared, and includes that cannot be
// read; and, as warnings, GOTOs that jump back with nothing in between that waits, asks for input
// or tests a condition (FindBusyLoops; an include counts as one that may). A NUL character ends
// the text, as it ends the runner's and Vxcheck's reading: it is a faulty line, and no line after
// it is looked at.
//
// Includes are taken in as the runner takes them in, through `resolve` (relative ones from
// `folder`, then from each included file's own folder; none when `resolve` is empty): their
// labels, declarations and IF blocks count as if their lines stood in place of the #INCLUDE, and
// within the runner's bounds (kMaxIncludeDepth, kMaxIncludes, kMaxProgramLines, no cycle). What
// is found in an included file is reported on the document's #INCLUDE that takes it in, as
// refused, its message naming the file and its line.
//
// Only the lines that `notable` marks (one flag a line, as Notable gives it) are looked at: a
// document kept open keeps the flags beside its lines, so that a change of one line does not walk
// the facts of all of them.
// `document`, when known, is the document's own file with links resolved (as IncludedText::path),
// so that an include of it is found to be a cycle where the runner finds it.
std::vector<Finding> AnalyseScript(const std::vector<LineFacts>& lines,
                                   const std::vector<std::uint8_t>& notable,
                                   const std::string& folder, const IncludeResolver& resolve,
                                   const std::string& document = {});

// AnalyseScript, includes read from the file system from `folder` (none when it is empty); or, when
// `readable` is given, an include only asked whether it can be read, and then taken as empty.
std::vector<Finding> Findings(const std::vector<LineFacts>& lines,
                              const std::vector<std::uint8_t>& notable, const std::string& folder,
                              const std::function<bool(const std::string& path)>& readable = {});

// A file's name with links resolved as far as it exists (the name as given when it cannot be
// resolved): how includes, open documents and cycles are known to be the same file.
std::string CanonicalFileName(const std::string& path);
