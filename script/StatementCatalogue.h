/*
 * Holds the table of script keywords, built at compile time, and the lookups into it. A row's
 * place in the table is the number by which a keyword is referred to: CatalogueRow turns it back
 * into the row, and the two CatalogueIndex functions find it from a keyword's text or from a
 * statement's id. The counts are taken from the table itself, and CatalogueIsSound uses them to
 * check the order of the rows, the menu places and the ids. A static_assert stops the build when a
 * change to the rows breaks one of these rules.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "script/StatementRow.h"

// The keywords of the script language, one row each, with everything the programs know of a
// keyword: the checker's and the runner's matching (its text and place), the colouring, the
// editor's template menu, the runner's statement, the checks of its form, and the files a
// standalone program needs for it. Every other table of keywords is a view onto this one.

// How the colouring ends a keyword's word: what must follow the word for it to be coloured. The
// colouring compares the word and this terminator, longest first, and may differ from the
// matching of the checker (CommandTable), which compares the keyword's text in table order.
enum class ColourEnd : std::uint8_t { Bare, Blank, Equals, Paren };

// The character that ends the coloured word, or 0 for a bare one.
constexpr char ColourTerminator(ColourEnd end) {
  // The switch names each enumerator and has no default, so a compiler that warns about unhandled
  // enumerators points here when ColourEnd grows. The 0 means that there is no character to look
  // for: HOST with Equals is coloured in HOST="A" but not in HOSTS, while CONNECT with Bare needs
  // nothing after it.
  switch (end) {
    case ColourEnd::Blank:
      return ' ';
    case ColourEnd::Equals:
      return '=';
    case ColourEnd::Paren:
      return '(';
    case ColourEnd::Bare:
      break;
  }
  return 0;
}

// What a statement does to the shape of a script, as a whole-script analysis sees it.
enum class KeywordRole : std::uint8_t {
  // What a row has when it names no role, as CONNECT does. A role is about the script's shape and
  // does not imply a check of the arguments: ELSE and ENDIF have a role but no FormRule.
  None,
  Declares,     // CHARVARIABLE, NUMVARIABLE, REALVARIABLE: a variable
  Assigns,      // LET, INPUT: a value to a declared variable
  OpensBlock,   // IF
  SplitsBlock,  // ELSE
  ClosesBlock,  // ENDIF
  Jumps,        // GOTO: to a label
  Includes,     // #INCLUDE: another script's lines
  Repeats,      // ALLPARAMS: another statement for each handed-over file
};

// The check of a statement's arguments that the runner makes before anything runs.
enum class FormRule : std::uint8_t {
  // None sets no check of this kind, but the statement may still ask for a number of arguments:
  // GET has no rule here, and its Statement gives minArguments = 1 with the words for a missing
  // file. LET and INPUT share the role Assigns yet need different rules, since the name ends at
  // the "=" in LET A="1" and at the blank in INPUT A "Text".
  None,
  OneFileName,       // exactly one non-empty file name
  Condition,         // a condition the runner can read
  Repeat,            // a statement ALLPARAMS may repeat, or bare arguments
  OneLabel,          // exactly one label
  NameBeforeEquals,  // the variable's name before the "="
  NameFirst,         // the variable's name as the first word
  OneName,           // one name of letters, digits and "_"
};

// The extra files a standalone program needs beside it for a line of the keyword, and how the
// trimmed, upper-cased line is tested for it (by the word, the keyword without its terminator).
enum class ExtraFile : std::uint8_t { None, Dial, Include, Encryption, Zip };
// The three tests differ in how much they take in. DIAL needs WholeLine, because DIALENTRY= and
// DIALLOGINUSER= lines begin with the same four letters. ENCRYPTFILE with WordAndBlank matches
// ENCRYPTFILE "A" but not the word alone, since trimming has taken off any blank behind it. ZIP
// with Prefix matches ZIP alone, ZIP "A" and also a line that begins with ZIPPASSWORD; UNZIP does
// not begin with ZIP and so has its own entry.
enum class ExtraFileTest : std::uint8_t {
  WholeLine,     // the line is the word alone
  WordAndBlank,  // the line begins with the word and a blank
  Prefix,        // the line begins with the word
};

// An aggregate filled by designated initialisers, so the rows must name the fields in the order
// they are declared here: moving a field means moving it in the rows too, or the table does not
// compile. Fields a row leaves out take the defaults below. The views in the catalogue point at
// string literals, directly or through the constants of catalogue_detail, and so stay valid for
// the whole run.
struct KeywordRow {
  // The text a line's start is compared with, terminator ("=", "(", a blank) included; a row's
  // place in the catalogue is its place in the matching order.
  std::string_view text;
  // Chosen apart from the last character of the text, and CatalogueIsSound does not compare the
  // two. "GETTREE " is matched with its blank but is Bare here, so the word is coloured even with
  // no blank behind it; "GET " has Blank, so GETX is not coloured as GET.
  ColourEnd colourEnd = ColourEnd::Bare;
  // The template the editor's menu inserts for it, and its 1-based place there (0: none). The
  // templates of the two existence tests begin "IF ", whose line they are written in.
  std::string_view menuTemplate = {};
  // Independent of the row's own place: SEND is 12 and stands after GETTREE, which is 13. Places
  // are unique and have no gap, so a template put in at place 40 needs the former 40 and all
  // places above it raised by one. This number, not the template, decides whether kTemplateCount
  // counts the row.
  std::uint8_t menuPlace = 0;
  // Set by hand in each row and not derived from the statement's id; CatalogueIsSound checks
  // neither this nor the form. A new declaring keyword without Declares would leave its variables
  // unknown to an analysis that goes by the role.
  KeywordRole role = KeywordRole::None;
  FormRule form = FormRule::None;
  ExtraFile extraFile = ExtraFile::None;
  ExtraFileTest extraFileTest = ExtraFileTest::Prefix;
  // What the runner knows of it; none when the runner does not carry it out. Its keyword is
  // left empty here: Statements() gives each its text.
  std::optional<Statement> statement = std::nullopt;

  // The keyword without its terminator: the word that is coloured and shown.
  constexpr std::string_view Word() const {
    // Goes by the text and not by colourEnd: "GETTREE " gives GETTREE although it is Bare. One
    // character at most is taken off, so "LOCAL-EXISTS(" gives LOCAL-EXISTS, and REMOTE-CD, which
    // has none of the three endings, comes back whole. back() needs a text that is not empty; the
    // catalogue's rows have at least two characters, but a KeywordRow made elsewhere must see to
    // it itself. The result is a view into the text and owns nothing.
    const char last = text.back();
    return (last == ' ' || last == '=' || last == '(') ? text.substr(0, text.size() - 1) : text;
  }
};

namespace catalogue_detail {
// These constants are each shared by more than one row, so that the wording stays the same. They
// name what the statement needs first: downloads such as GET and RESUME-GET take the remote file
// first, uploads such as SEND the local one. With minArguments = 1 the second name is not asked
// for.
inline constexpr std::string_view kRemoteFile = "the remote file is missing";
inline constexpr std::string_view kLocalFile = "the local file is missing";
// GETTREE, GETTREENEW, REMOTE-CD and REMOTE-MD use it, as their first argument is a folder on the
// server; SENDTREE and SENDTREENEW start from a local folder and use kLocalFolder.
inline constexpr std::string_view kRemoteFolder = "the remote folder is missing";
inline constexpr std::string_view kLocalFolder = "the local folder is missing";
// Goes with minArguments = 2 in the two RENAME rows: one name alone is too few, so the words ask
// for both.
inline constexpr std::string_view kTwoNames = "the old and the new name are needed";
}  // namespace catalogue_detail

// Must equal the number of rows written below. With more rows than this the array does not
// compile; with fewer, the places left over hold rows with an empty text, which CatalogueIsSound
// refuses for having less than two characters. Adding a keyword therefore means raising it by one.
// It also bounds menuPlace and sizes the counters of the check.
inline constexpr std::size_t kKeywordCount = 150;

// The lambda runs at compile time, so the table exists before any dynamic initialisation and the
// counts below can be computed from it. The short aliases stay inside the lambda and do not reach
// the files that include this header. As an inline variable the table is one object in the whole
// program, so CatalogueRow gives the same pointer for the same place in every source file.
inline constexpr std::array<KeywordRow, kKeywordCount> kCatalogue = [] {
  using namespace catalogue_detail;
  using C = ColourEnd;
  using R = KeywordRole;
  using F = FormRule;
  using X = ExtraFile;
  using XT = ExtraFileTest;
  using Id = StatementId;
  using S = ShownSize;
  using Run = Statement;
  // A keyword that begins another must stand after it, because the first row that fits a line
  // wins. DIAL comes after DIALENTRY=, DIALLOGINUSER= and DIALLOGINPASSWORD=, and ZIP after
  // ZIPPASSWORD; were DIAL first, the line DIALENTRY="A" would be taken for DIAL. A terminator in
  // the text can settle it instead: "GETTREE " does not begin GETTREENEW, as the eighth character
  // is a blank in one and an N in the other, so these two may stand in either order. Moving a row
  // changes the number of each keyword it passes.
  return std::array<KeywordRow, kKeywordCount>{{
      {.text = "HOST=",
       .colourEnd = C::Equals,
       .menuTemplate = "HOST=\"<ftp server name>\"",
       .menuPlace = 1,
       .statement = Run{.id = Id::Host}},
      {.text = "USER=",
       .colourEnd = C::Equals,
       .menuTemplate = "USER=\"<your username>\"",
       .menuPlace = 2,
       .statement = Run{.id = Id::User}},
      {.text = "PASSWORD=",
       .colourEnd = C::Equals,
       .menuTemplate = "PASSWORD=\"<your password>\"",
       .menuPlace = 3,
       .statement = Run{.id = Id::Password, .secret = true}},
      {.text = "TIMEOUT=",
       .colourEnd = C::Equals,
       .menuTemplate = "TIMEOUT=\"60\"",
       .menuPlace = 4,
       .statement = Run{.id = Id::Timeout}},
      {.text = "PROXY=",
       .colourEnd = C::Equals,
       .menuTemplate = "PROXY=\"<proxy IP or name>\"",
       .menuPlace = 5,
       .statement = Run{.id = Id::Proxy}},
      {.text = "PROXYPASSWORD=",
       .colourEnd = C::Equals,
       .statement = Run{.id = Id::ProxyPassword, .secret = true}},
      {.text = "PROXYUSER=", .colourEnd = C::Equals, .statement = Run{.id = Id::ProxyUser}},
      {.text = "PROXYPORT=",
       .colourEnd = C::Equals,
       .menuTemplate = "PROXYPORT=\"<your proxy's port>\"",
       .menuPlace = 6,
       .statement = Run{.id = Id::ProxyPort}},
      {.text = "PORT=",
       .colourEnd = C::Equals,
       .menuTemplate = "PORT=\"21\"",
       .menuPlace = 7,
       .statement = Run{.id = Id::Port}},
      {.text = "SERVERTYPE=",
       .colourEnd = C::Equals,
       .menuTemplate = "SERVERTYPE=\"\"",
       .menuPlace = 8,
       .statement = Run{.id = Id::ServerType}},
      {.text = "CONNECT",
       .colourEnd = C::Bare,
       .menuTemplate = "CONNECT",
       .menuPlace = 9,
       .statement = Run{.id = Id::Connect}},
      {.text = "DISCONNECT",
       .colourEnd = C::Bare,
       .menuTemplate = "DISCONNECT",
       .menuPlace = 10,
       .statement = Run{.id = Id::Disconnect}},
      {.text = "GET ",
       .colourEnd = C::Blank,
       .menuTemplate = "GET \"<remote>\"  \"<local>\"",
       .menuPlace = 11,
       .statement = Run{.id = Id::Get,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "get",
                        .shows = S::RemoteFirst}},
      {.text = "GETTREE ",
       .colourEnd = C::Bare,
       .menuTemplate = "GETTREE \"<remote source>\" \"<local destination folder>\"",
       .menuPlace = 13,
       .statement = Run{.id = Id::GetTree,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFolder,
                        .rehearsal = "get the tree"}},
      {.text = "GETIFNEWER ",
       .colourEnd = C::Bare,
       .menuTemplate = "GETIFNEWER \"<remote>\"  \"<local>\"",
       .menuPlace = 15,
       .statement = Run{.id = Id::GetIfNewer,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "get, when newer,",
                        .shows = S::RemoteFirst}},
      {.text = "GETIFNEW ",
       .colourEnd = C::Bare,
       .menuTemplate = "GETIFNEW \"<remote>\"  \"<local>\"",
       .menuPlace = 16,
       .statement = Run{.id = Id::GetIfNew,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "get, when new,",
                        .shows = S::RemoteFirst}},
      {.text = "GETIFOLDER ",
       .colourEnd = C::Bare,
       .menuTemplate = "GETIFOLDER \"<remote>\"  \"<local>\"",
       .menuPlace = 17,
       .statement = Run{.id = Id::GetIfOlder,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "get, when older,",
                        .shows = S::RemoteFirst}},
      {.text = "SEND ",
       .colourEnd = C::Blank,
       .menuTemplate = "SEND \"<local>\" \"<remote>\"",
       .menuPlace = 12,
       .statement = Run{.id = Id::Send,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "send",
                        .shows = S::LocalFirst}},
      {.text = "SENDTREE ",
       .colourEnd = C::Bare,
       .menuTemplate = "SENDTREE \"<local folder and wildcards>\" \"<remote destination folder>\" ",
       .menuPlace = 14,
       .statement = Run{.id = Id::SendTree,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFolder,
                        .rehearsal = "send the tree"}},
      {.text = "SENDIFNEWER ",
       .colourEnd = C::Bare,
       .menuTemplate = "SENDIFNEWER \"<local>\" \"<remote>\" ",
       .menuPlace = 18,
       .statement = Run{.id = Id::SendIfNewer,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "send, when newer,",
                        .shows = S::LocalFirst}},
      {.text = "SENDIFOLDER ",
       .colourEnd = C::Bare,
       .menuTemplate = "SENDIFOLDER \"<local>\" \"<remote>\" ",
       .menuPlace = 19,
       .statement = Run{.id = Id::SendIfOlder,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "send, when older,",
                        .shows = S::LocalFirst}},
      {.text = "INCREMENTAL-GET ",
       .colourEnd = C::Bare,
       .menuTemplate = "INCREMENTAL-GET \"<remote>\"  \"<local>\"",
       .menuPlace = 20},
      {.text = "INCREMENTAL-SEND ",
       .colourEnd = C::Bare,
       .menuTemplate = "INCREMENTAL-SEND \"<local>\" \"<remote>\" ",
       .menuPlace = 21},
      {.text = "HOSTTZDIFF ",
       .colourEnd = C::Blank,
       .menuTemplate =
           "HOSTTZDIFF \"<timedifference. Remember: '-' if the server is ahead of you >\" ",
       .menuPlace = 33},
      {.text = "RESUME-GET ",
       .colourEnd = C::Blank,
       .menuTemplate = "RESUME-GET \"<remote>\"  \"<local>\"",
       .menuPlace = 22,
       .statement = Run{.id = Id::ResumeGet,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "resume getting",
                        .shows = S::RemoteFirst}},
      {.text = "RESUME-SEND ",
       .colourEnd = C::Blank,
       .menuTemplate = "RESUME-SEND \"<local>\" \"<remote>\" ",
       .menuPlace = 23,
       .statement = Run{.id = Id::ResumeSend,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "resume sending",
                        .shows = S::LocalFirst}},
      {.text = "APPEND-GET ",
       .colourEnd = C::Blank,
       .menuTemplate = "APPEND-GET \"<remote>\"  \"<local>\"",
       .menuPlace = 24,
       .statement = Run{.id = Id::AppendGet,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "append",
                        .shows = S::RemoteFirst}},
      {.text = "APPEND-SEND ",
       .colourEnd = C::Blank,
       .menuTemplate = "APPEND-SEND \"<local>\" \"<remote>\" ",
       .menuPlace = 25,
       .statement = Run{.id = Id::AppendSend,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "append",
                        .shows = S::LocalFirst}},
      {.text = "ALLPARAMS ",
       .colourEnd = C::Blank,
       .menuTemplate = "ALLPARAMS <any commands to do for all parameters>",
       .menuPlace = 26,
       .role = R::Repeats,
       .form = F::Repeat,
       .statement = Run{.id = Id::AllParams, .repeatable = false, .takesWords = false}},
      {.text = "#INCLUDE ",
       .colourEnd = C::Blank,
       .menuTemplate = "#INCLUDE \"<filename>\" ",
       .menuPlace = 27,
       .role = R::Includes,
       .form = F::OneFileName,
       .extraFile = X::Include,
       .extraFileTest = XT::WordAndBlank,
       .statement = Run{.id = Id::Include, .repeatable = false}},
      {.text = "HIDEAPP", .colourEnd = C::Bare, .statement = Run{.id = Id::HideApp}},
      {.text = "SHOWAPP", .colourEnd = C::Bare, .statement = Run{.id = Id::ShowApp}},
      {.text = "PINGON", .colourEnd = C::Bare, .statement = Run{.id = Id::PingOn}},
      {.text = "PINGOFF", .colourEnd = C::Bare, .statement = Run{.id = Id::PingOff}},
      {.text = "SKIPLOGGING", .colourEnd = C::Bare, .statement = Run{.id = Id::SkipLogging}},
      {.text = "SENDEMAIL", .colourEnd = C::Bare},
      {.text = "ADDATTACHMENT", .colourEnd = C::Bare},
      {.text = "ADDRECIPIENT", .colourEnd = C::Bare},
      {.text = "ADDCCRECIPIENT", .colourEnd = C::Bare},
      {.text = "ADDBCCRECIPIENT", .colourEnd = C::Bare},
      {.text = "SILENT", .colourEnd = C::Bare, .statement = Run{.id = Id::Silent}},
      {.text = "RESTORE", .colourEnd = C::Bare, .statement = Run{.id = Id::Restore}},
      {.text = "REMOTE-LIST",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::RemoteList, .needsConnection = true}},
      {.text = "LOCAL-LIST", .colourEnd = C::Bare, .statement = Run{.id = Id::LocalList}},
      {.text = "EDITTEXT", .colourEnd = C::Bare},
      {.text = "EDITFILE", .colourEnd = C::Bare},
      {.text = "OUTPUTOPEN ", .colourEnd = C::Blank},
      {.text = "INPUTOPEN ", .colourEnd = C::Blank},
      {.text = "OUTPUTCLOSE ", .colourEnd = C::Blank},
      {.text = "INPUTCLOSE ", .colourEnd = C::Blank},
      {.text = "OUTPUTWRITE ", .colourEnd = C::Blank},
      {.text = "INPUTREAD ", .colourEnd = C::Blank},
      {.text = "OUTPUTAPPEND ", .colourEnd = C::Blank},
      {.text = "SAVETOFILE ", .colourEnd = C::Blank},
      {.text = "ADDTOFILE ", .colourEnd = C::Blank},
      {.text = "GENERATELOCALNAME ",
       .colourEnd = C::Bare,
       .menuTemplate = "GENERATELOCALNAME \"<local>\"",
       .menuPlace = 34},
      {.text = "GENERATEREMOTENAME ",
       .colourEnd = C::Bare,
       .menuTemplate = "GENERATEREMOTENAME \"<remote>\"",
       .menuPlace = 35},
      {.text = "REMOTE-CD",
       .colourEnd = C::Bare,
       .menuTemplate = "REMOTE-CD \"<remote directory>\"  ",
       .menuPlace = 28,
       .statement = Run{.id = Id::RemoteCd,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFolder}},
      {.text = "REMOTE-MD",
       .colourEnd = C::Bare,
       .menuTemplate = "REMOTE-MD \"<remote directory>\" ",
       .menuPlace = 29,
       .statement = Run{.id = Id::RemoteMd,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFolder,
                        .rehearsal = "make the remote folder"}},
      {.text = "REMOTE-DELETE",
       .colourEnd = C::Bare,
       .menuTemplate = "REMOTE-DELETE \"<remote>\"  ",
       .menuPlace = 30,
       .statement = Run{.id = Id::RemoteDelete,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFile,
                        .rehearsal = "delete on the server"}},
      {.text = "REMOTE-RENAME",
       .colourEnd = C::Bare,
       .menuTemplate = "REMOTE-RENAME \"<old filename>\"  \"<new filename>\"",
       .menuPlace = 31,
       .statement = Run{.id = Id::RemoteRename,
                        .needsConnection = true,
                        .minArguments = 2,
                        .missing = kTwoNames,
                        .rehearsal = "rename on the server"}},
      {.text = "REMOTE-EXEC ",
       .colourEnd = C::Blank,
       .menuTemplate = "REMOTE-EXEC \"<remote>\"",
       .menuPlace = 32,
       .statement = Run{.id = Id::RemoteExec,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = "the command to run is missing",
                        .rehearsal = "have the server run"}},
      {.text = "IF ",
       .colourEnd = C::Bare,
       .menuTemplate = "IF \"<condition>\" THEN",
       .menuPlace = 36,
       .role = R::OpensBlock,
       .form = F::Condition,
       .statement = Run{.id = Id::If,
                        .repeatable = false,
                        .steersFlow = true,
                        .takesWords = false,
                        .paces = true}},
      {.text = "WAITFORFILE ",
       .colourEnd = C::Bare,
       .menuTemplate = "WAITFORFILE \"<local>\"",
       .menuPlace = 37,
       .statement = Run{.id = Id::WaitForFile,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "wait for",
                        .paces = true}},
      {.text = "WAITSECONDS ",
       .colourEnd = C::Bare,
       .menuTemplate = "WAITSECONDS \"<seconds>\" ",
       .menuPlace = 38,
       .statement = Run{.id = Id::WaitSeconds, .rehearsal = "wait (seconds)", .paces = true}},
      {.text = "GOTO ",
       .colourEnd = C::Bare,
       .menuTemplate = "GOTO \"<label>\"",
       .menuPlace = 39,
       .role = R::Jumps,
       .form = F::OneLabel,
       .statement =
           Run{.id = Id::Goto, .repeatable = false, .steersFlow = true, .takesWords = false}},
      {.text = "LOCAL-COPY ",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-COPY \"<source>\" \"<target>\"",
       .menuPlace = 40,
       .statement = Run{.id = Id::LocalCopy,
                        .minArguments = 2,
                        .missing = "the source and the target are needed",
                        .rehearsal = "copy"}},
      {.text = "LOCAL-MD ",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-MD \"<local folder>\"",
       .menuPlace = 41,
       .statement = Run{.id = Id::LocalMd,
                        .minArguments = 1,
                        .missing = kLocalFolder,
                        .rehearsal = "make the local folder"}},
      {.text = "LOCAL-CD",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-CD \"<local folder>\"",
       .menuPlace = 42,
       .statement = Run{.id = Id::LocalCd, .minArguments = 1, .missing = kLocalFolder}},
      {.text = "LOCAL-DELETE",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-DELETE \"<local>\"",
       .menuPlace = 43,
       .statement = Run{.id = Id::LocalDelete,
                        .minArguments = 1,
                        .missing = kLocalFile,
                        .rehearsal = "delete"}},
      {.text = "LOCAL-RENAME",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-RENAME \"<old filename>\"  \"<new filename>\"",
       .menuPlace = 44,
       .statement = Run{.id = Id::LocalRename,
                        .minArguments = 2,
                        .missing = kTwoNames,
                        .rehearsal = "rename"}},
      {.text = "LOCAL-EXEC ",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-EXEC \"<local executable>\"",
       .menuPlace = 45,
       .statement = Run{.id = Id::LocalExec,
                        .minArguments = 1,
                        .missing = "the program is missing",
                        .rehearsal = "start"}},
      {.text = "LOCAL-EXECANDWAIT ",
       .colourEnd = C::Bare,
       .menuTemplate = "LOCAL-EXECANDWAIT \"<local executable>\"",
       .menuPlace = 46,
       .statement = Run{.id = Id::LocalExecAndWait,
                        .minArguments = 1,
                        .missing = "the program is missing",
                        .rehearsal = "run"}},
      {.text = "DIALENTRY=",
       .colourEnd = C::Equals,
       .menuTemplate = "DIALENTRY=\"<name of your dial entry>\"",
       .menuPlace = 47,
       .statement = Run{.id = Id::DialEntry}},
      {.text = "NODIALOGS", .colourEnd = C::Bare, .statement = Run{.id = Id::NoDialogs}},
      {.text = "SHOWDIALOGS", .colourEnd = C::Bare, .statement = Run{.id = Id::ShowDialogs}},
      {.text = "DIALLOGINUSER=",
       .colourEnd = C::Equals,
       .menuTemplate = "DIALLOGINUSER=\"<your username>\"",
       .menuPlace = 48,
       .statement = Run{.id = Id::DialLoginUser}},
      {.text = "DIALLOGINPASSWORD=",
       .colourEnd = C::Equals,
       .menuTemplate = "DIALLOGINPASSWORD=\"<your password>\"",
       .menuPlace = 49,
       .statement = Run{.id = Id::DialLoginPassword, .secret = true}},
      {.text = "DIAL",
       .colourEnd = C::Bare,
       .menuTemplate = "DIAL",
       .menuPlace = 50,
       .extraFile = X::Dial,
       .extraFileTest = XT::WholeLine,
       .statement = Run{.id = Id::Dial, .rehearsal = "dial"}},
      {.text = "HANGUP",
       .colourEnd = C::Bare,
       .menuTemplate = "HANGUP",
       .menuPlace = 51,
       .statement = Run{.id = Id::HangUp, .rehearsal = "hang up"}},
      {.text = "CHMOD ",
       .colourEnd = C::Bare,
       .menuTemplate = "CHMOD \"<remote>\"  \"<attribute>\"",
       .menuPlace = 52,
       .statement = Run{.id = Id::Chmod,
                        .needsConnection = true,
                        .minArguments = 2,
                        .missing = "the remote file and the attribute are needed",
                        .rehearsal = "change the permissions to"}},
      {.text = "ASCII",
       .colourEnd = C::Bare,
       .menuTemplate = "ASCII",
       .menuPlace = 53,
       .statement = Run{.id = Id::Ascii}},
      {.text = "BINARY",
       .colourEnd = C::Bare,
       .menuTemplate = "BINARY",
       .menuPlace = 54,
       .statement = Run{.id = Id::Binary}},
      {.text = "REMOTE-EXISTS(",
       .colourEnd = C::Paren,
       .menuTemplate = "IF REMOTE-EXISTS(\"<remote>\") THEN",
       .menuPlace = 55},
      {.text = "LOCAL-EXISTS(",
       .colourEnd = C::Paren,
       .menuTemplate = "IF LOCAL-EXISTS(\"<local>\") THEN",
       .menuPlace = 56},
      {.text = "DOCOMMAND",
       .colourEnd = C::Bare,
       .menuTemplate = "DOCOMMAND \"<valid remote FTP quote>\"",
       .menuPlace = 57,
       .statement = Run{.id = Id::DoCommand,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = "DOCOMMAND needs the command to send",
                        .rehearsal = "send the command"}},
      {.text = "ENDIF",
       .colourEnd = C::Bare,
       .menuTemplate = "ENDIF",
       .menuPlace = 58,
       .role = R::ClosesBlock,
       .statement =
           Run{.id = Id::EndIf, .repeatable = false, .steersFlow = true, .takesWords = false}},
      {.text = "ELSE",
       .colourEnd = C::Bare,
       .role = R::SplitsBlock,
       .statement = Run{.id = Id::Else,
                        .repeatable = false,
                        .steersFlow = true,
                        .takesWords = false,
                        .paces = true}},
      {.text = "CHARVARIABLE",
       .colourEnd = C::Bare,
       .menuTemplate = "CHARVARIABLE \"<variable name>\"",
       .menuPlace = 59,
       .role = R::Declares,
       .form = F::OneName,
       .statement = Run{.id = Id::CharVariable, .repeatable = false}},
      {.text = "NUMVARIABLE",
       .colourEnd = C::Bare,
       .role = R::Declares,
       .form = F::OneName,
       .statement = Run{.id = Id::NumVariable, .repeatable = false}},
      {.text = "REALVARIABLE",
       .colourEnd = C::Bare,
       .role = R::Declares,
       .form = F::OneName,
       .statement = Run{.id = Id::RealVariable, .repeatable = false}},
      {.text = "LET ",
       .colourEnd = C::Bare,
       .menuTemplate = "LET <variable>=\"<value/function>\"",
       .menuPlace = 60,
       .role = R::Assigns,
       .form = F::NameBeforeEquals,
       .statement = Run{.id = Id::Let}},
      {.text = "MESSAGE ",
       .colourEnd = C::Bare,
       .menuTemplate = "MESSAGE \"<Text>\"",
       .menuPlace = 61,
       .statement = Run{.id = Id::Message}},
      {.text = "SHOWINFO ", .colourEnd = C::Blank},
      {.text = "HIDEINFO ", .colourEnd = C::Blank},
      {.text = "CREATEWINDOW ", .colourEnd = C::Blank},
      {.text = "SHOWWINDOW ", .colourEnd = C::Blank},
      {.text = "HIDEWINDOW ", .colourEnd = C::Blank},
      {.text = "ADDIMAGE ", .colourEnd = C::Blank},
      {.text = "ADDLABEL ", .colourEnd = C::Blank},
      {.text = "ADDBUTTON ", .colourEnd = C::Blank},
      {.text = "PREPAREZIP ", .colourEnd = C::Blank},
      {.text = "ZIPPASSWORD ", .colourEnd = C::Blank},
      {.text = "ADDTOZIP ", .colourEnd = C::Blank},
      {.text = "ZIP", .colourEnd = C::Bare, .extraFile = X::Zip, .extraFileTest = XT::Prefix},
      {.text = "UNZIP", .colourEnd = C::Bare, .extraFile = X::Zip, .extraFileTest = XT::Prefix},
      {.text = "TITLE", .colourEnd = C::Bare, .statement = Run{.id = Id::Title}},
      {.text = "WINTOP", .colourEnd = C::Bare},
      {.text = "WINLEFT", .colourEnd = C::Bare},
      {.text = "CHANGEINFO", .colourEnd = C::Bare},
      {.text = "ENCRYPTFILE",
       .colourEnd = C::Bare,
       .extraFile = X::Encryption,
       .extraFileTest = XT::WordAndBlank},
      {.text = "DECRYPTFILE",
       .colourEnd = C::Bare,
       .extraFile = X::Encryption,
       .extraFileTest = XT::WordAndBlank},
      {.text = "ENCRYPTPASSWORD", .colourEnd = C::Bare},
      {.text = "TRANSTIMEOUT", .colourEnd = C::Bare},
      {.text = "INPUT ",
       .colourEnd = C::Bare,
       .menuTemplate = "INPUT <variable> \"<Text>\"",
       .menuPlace = 62,
       .role = R::Assigns,
       .form = F::NameFirst,
       .statement = Run{.id = Id::Input, .repeatable = false, .paces = true}},
      {.text = "FORCELOWERON",
       .colourEnd = C::Bare,
       .menuTemplate = "FORCELOWERON",
       .menuPlace = 63,
       .statement = Run{.id = Id::ForceLowerOn}},
      {.text = "FORCELOWEROFF",
       .colourEnd = C::Bare,
       .menuTemplate = "FORCELOWEROFF",
       .menuPlace = 64,
       .statement = Run{.id = Id::ForceLowerOff}},
      {.text = "FORCEUPPERON",
       .colourEnd = C::Bare,
       .menuTemplate = "FORCEUPPERON",
       .menuPlace = 65,
       .statement = Run{.id = Id::ForceUpperOn}},
      {.text = "FORCEUPPEROFF",
       .colourEnd = C::Bare,
       .menuTemplate = "FORCEUPPEROFF",
       .menuPlace = 66,
       .statement = Run{.id = Id::ForceUpperOff}},
      {.text = "REGCLASSESROOTREAD", .colourEnd = C::Bare},
      {.text = "REGCURRENTUSERREAD", .colourEnd = C::Bare},
      {.text = "REGLOCALMACHINEREAD", .colourEnd = C::Bare},
      {.text = "REGUSERSREAD", .colourEnd = C::Bare},
      {.text = "REGCURRENTCONFIGREAD", .colourEnd = C::Bare},
      {.text = "REGDYNDATAREAD", .colourEnd = C::Bare},
      {.text = "REGCLASSESROOTWRITE", .colourEnd = C::Bare},
      {.text = "REGCURRENTUSERWRITE", .colourEnd = C::Bare},
      {.text = "REGLOCALMACHINEWRITE", .colourEnd = C::Bare},
      {.text = "REGUSERSWRITE", .colourEnd = C::Bare},
      {.text = "REGCURRENTCONFIGWRITE", .colourEnd = C::Bare},
      {.text = "REGDYNDATAWRITE", .colourEnd = C::Bare},
      {.text = "ENCRYPTSTRING", .colourEnd = C::Bare},
      {.text = "DECRYPTSTRING", .colourEnd = C::Bare},
      {.text = "MOVETOSERVER", .colourEnd = C::Bare},
      {.text = "MOVETOLOCAL", .colourEnd = C::Bare},
      {.text = "RECVHOST", .colourEnd = C::Bare},
      {.text = "RECVUSER", .colourEnd = C::Bare},
      {.text = "RECVPASSWORD", .colourEnd = C::Bare},
      {.text = "RECVPORT", .colourEnd = C::Bare},
      {.text = "RECVREMOTEPATH", .colourEnd = C::Bare},
      {.text = "SENDSERVERTOSERVER", .colourEnd = C::Bare},
      {.text = "EVENTLOGERROR", .colourEnd = C::Bare},
      {.text = "EVENTLOGWARNING", .colourEnd = C::Bare},
      {.text = "EVENTLOGINFORMATION", .colourEnd = C::Bare},
      {.text = "BEEP", .colourEnd = C::Bare, .statement = Run{.id = Id::Beep}},
      {.text = "SLEEP",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::Sleep, .rehearsal = "wait (milliseconds)", .paces = true}},
      {.text = "GETTREENEW",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::GetTreeNew,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kRemoteFolder,
                        .rehearsal = "get the new files of the tree"}},
      {.text = "SENDTREENEW",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::SendTreeNew,
                        .needsConnection = true,
                        .minArguments = 1,
                        .missing = kLocalFolder,
                        .rehearsal = "send the new files of the tree"}},
      {.text = "SHOWTRANSFERDIALOGS",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::ShowTransferDialogs}},
      {.text = "NOTRANSFERDIALOGS",
       .colourEnd = C::Bare,
       .statement = Run{.id = Id::NoTransferDialogs}},
  }};
}();

// The place of the keyword whose text is `text` (terminator included), or -1.
constexpr int CatalogueIndex(std::string_view text) {
  // Compares the whole text, upper case and terminator included: "HOST=" gives 0 and "GET " gives
  // 12, while "HOST", "GET" and "host=" give -1. It takes a keyword's exact text, not a script
  // line, which goes on after the keyword. No two rows have the same text, so the first hit is the
  // only one.
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    if (kCatalogue[i].text == text) return static_cast<int>(i);
  }
  // Must be tested before it is used as an index; CatalogueRow takes it as it is and answers null.
  return -1;
}

// The row of the keyword at `command` (a place in CommandTable), or null outside the table.
constexpr const KeywordRow* CatalogueRow(int command) {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index. Places 0
  // to 149 give a row; 150 gives null, and so does -1, the value an untouched LineFacts::command
  // has. The pointer leads into the constant table: it stays valid for the whole run and the
  // caller frees nothing.
  return command >= 0 && command < static_cast<int>(kCatalogue.size())
             ? &kCatalogue[static_cast<std::size_t>(command)]
             : nullptr;
}

// The place of the keyword of the runner's statement `id`, or -1.
constexpr int CatalogueIndex(StatementId id) {
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    // The optional is tested first, since rows such as SENDEMAIL hold no statement, and reading
    // through an empty optional is undefined. Id::Connect gives 10, the place of CONNECT. An id
    // stands in one row only, so the direction of the search does not matter.
    if (kCatalogue[i].statement && kCatalogue[i].statement->id == id) return static_cast<int>(i);
  }
  // Reached for an id that no row carries, such as an enumerator added to StatementId before its
  // row.
  return -1;
}

// The number of keywords the runner carries out.
inline constexpr std::size_t kRunnableCount = [] {
  // A row without a statement, such as SHOWINFO, still has a place and a colour but is not counted
  // here. INCREMENTAL-GET shows that the menu does not follow this count either: it has a template
  // and no statement. Counted from the rows, the number cannot drift from the table when a
  // statement is added or removed.
  std::size_t n = 0;
  for (const KeywordRow& row : kCatalogue) n += row.statement ? 1 : 0;
  return n;
}();

// The number of the editor's templates.
inline constexpr std::size_t kTemplateCount = [] {
  // Counts the rows by menuPlace. The highest place, 66, equals the count, because the places are
  // unique and run without a gap. CatalogueIsSound uses this count and kRunnableCount, so both
  // must be defined before it.
  std::size_t n = 0;
  for (const KeywordRow& row : kCatalogue) n += row.menuPlace != 0 ? 1 : 0;
  return n;
}();

namespace catalogue_detail {

// A text counts as a prefix of itself, which is how CatalogueIsSound also refuses two rows with
// the same text. Letters are compared as they stand, so this relies on the rows being written in
// one case.
constexpr bool IsPrefix(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// What the matching and the tables built on the catalogue rely on.
constexpr bool CatalogueIsSound() {
  // One counter for each menu place and one for each id, starting at zero. Menu places count from
  // 1 and 0 means none, so places has one entry more than there are keywords and its entry 0 stays
  // unused. There are never more statements than rows, so ids is long enough.
  std::array<int, kKeywordCount + 1> places{};
  std::array<int, kKeywordCount> ids{};
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    const KeywordRow& row = kCatalogue[i];
    // Lines are matched by their first two characters at least.
    if (row.text.size() < 2) return false;
    // The first match is the only one: no keyword begins a later one.
    for (std::size_t j = i + 1; j < kCatalogue.size(); ++j) {
      // Looks at later rows only: a keyword that begins an earlier one does no harm, as the longer
      // one is tried first. DIAL behind DIALENTRY= passes; with the two swapped, DIAL is found to
      // begin DIALENTRY= and the check fails. For 150 rows this makes 150 * 149 / 2 = 11175
      // comparisons, all done by the compiler.
      if (IsPrefix(row.text, kCatalogue[j].text)) return false;
    }
    // menuPlace is a byte and can hold up to 255, while the last entry of places is 150, so this
    // test must come before the counter is indexed.
    if (row.menuPlace > kKeywordCount) return false;
    // Counts and tests in one step: the first row with place 12 brings the counter to 1 and
    // passes, a second one brings it to 2 and fails. The test for 0 comes first, so that rows
    // without a template are not taken to share a place.
    if (row.menuPlace != 0 && ++places[row.menuPlace] > 1) return false;
    if (row.menuPlace != 0 && row.menuTemplate.empty()) return false;
    if (row.statement) {
      const auto id = static_cast<std::size_t>(row.statement->id);
      // The range is tested first, so that ids is only indexed within bounds. There are
      // kRunnableCount rows with a statement, their ids are all below that count and none comes
      // twice, so each number from 0 to the count less one is used exactly once. A table of that
      // length indexed by id thus has no hole and no overrun. Three statements with the ids 0, 1
      // and 3 would fail, as 3 is not below 3.
      if (id >= kRunnableCount || ++ids[id] > 1) return false;
    }
  }
  // The templates' places run from 1 without a gap.
  for (std::size_t p = 1; p <= kTemplateCount; ++p) {
    // Duplicates were refused above, so a counter that is not 1 here is 0 and means a gap: with
    // three templates at places 1, 2 and 4, places[3] is 0 and the check fails. Places above the
    // count need no test of their own, since the templates are used up once 1 to the count are
    // filled.
    if (places[p] != 1) return false;
  }
  return true;
}

}  // namespace catalogue_detail

// Evaluated wherever this header is included, so a row that breaks a rule stops the build. The
// answer is a plain false that does not name the row. A new keyword needs its row before any
// keyword that begins it, kKeywordCount raised by one, the next free menu place if it has a
// template, and, if the runner carries it out, an id that keeps the ids without a gap.
static_assert(catalogue_detail::CatalogueIsSound());
