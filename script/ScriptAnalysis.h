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
// touched. Columns are UTF-16 code units.
struct LineFacts {
  enum class Kind { Blank, Comment, Label, Statement, Unrecognised };
  Kind kind = Kind::Blank;
  int command = -1;           // the statement's place in the command table
  std::size_t wordStart = 0;  // the first word: the keyword, the label, or the unknown word
  std::size_t wordEnd = 0;
  std::string name;           // a label's name, or a GOTO's target, upper-cased; else empty
  std::size_t nameStart = 0;  // where the label's name or the GOTO's target stands
  std::size_t nameEnd = 0;
  bool dialEntryUnknown = false;  // a DIALENTRY= naming no dial-up entry
  bool nul = false;               // the line holds a NUL character
  std::size_t nulAt = 0;          // where the first one stands
  std::string include;            // the file an #INCLUDE names, as written
  std::string formFault;  // what the runner refuses in this line by itself, in UTF-8; else empty
  bool notCarriedOut = false;  // formFault: a statement the runner does not carry out
  bool block = false;          // an IF, ELSE or ENDIF
  std::string declared;        // the variable a declaration names, as written
  std::string assigned;        // the variable LET or INPUT (ALLPARAMS LET too) assigns, as written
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
