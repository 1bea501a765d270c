/*
 * Holds the table of the statements that the runner carries out, and the lookups on it. Statements
 * gives the rows; TheIndex, built from them once on first use, ties them to their positions in
 * CommandTable, so that StatementFor gets from a command number to a row, and CommandOf from an id
 * to a command number, without a search. Rows and commands are matched by the text of the keyword
 * alone. SecretValue and MaskedStatement classify a script line, look up its row and use the row's
 * secret flag to find or hide the value.
 */
#include "runner/StatementTable.h"

#include <array>

#include "runner/Interpreter.h"
#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "std/TrimControl.h"

// A field that a row leaves out takes its default from Statement, and the designated initializers
// must keep the order in which the fields are declared. The conditional transfers put their test
// from the side of the destination: GETIFNEWER passes DestMissingOrOlder, since a newer source
// means an older target, and GETIFOLDER passes DestNewer. The span points into a static array, so
// a row's address stays valid for the whole run; TheIndex depends on that.
std::span<const Statement> Statements() {
  using Id = StatementId;
  using I = Interpreter;
  using When = Interpreter::When;
  using Type = Variables::Type;
  using S = ShownSize;
  // These texts fill the `missing` field and are shared by rows that lack the same thing. A
  // download names the remote side and an upload the local side, because the source is the
  // argument that must be given. Each row that sets minArguments also sets `missing`, so change
  // the two together.
  static constexpr std::string_view kRemoteFile = "the remote file is missing";
  static constexpr std::string_view kLocalFile = "the local file is missing";
  static constexpr std::string_view kRemoteFolder = "the remote folder is missing";
  static constexpr std::string_view kLocalFolder = "the local folder is missing";
  // For the two rename rows, which ask for two arguments. LOCAL-COPY and CHMOD ask for two as
  // well, but have their own texts, as their arguments are not an old and a new name.
  static constexpr std::string_view kTwoNames = "the old and the new name are needed";
  // clang-format off
  static constexpr Statement kRows[] = {
      // Settings.
      {.id = Id::Host, .keyword = "HOST=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.host, c); }},
      {.id = Id::User, .keyword = "USER=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.user, c); }},
      {.id = Id::Password, .keyword = "PASSWORD=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.password, c); },
       .secret = true},
      {.id = Id::Timeout, .keyword = "TIMEOUT=",
       .run = [](I& r, const Call& c) {
         return r.SetNumber(r.m_settings.timeoutSeconds, c, 6'553'500, false);
       }},
      {.id = Id::Proxy, .keyword = "PROXY=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.proxy, c); }},
      {.id = Id::ProxyPassword, .keyword = "PROXYPASSWORD=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.proxyPassword, c); },
       .secret = true},
      {.id = Id::ProxyUser, .keyword = "PROXYUSER=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.proxyUser, c); }},
      {.id = Id::ProxyPort, .keyword = "PROXYPORT=",
       .run = [](I& r, const Call& c) {
         // The highest TCP port number, as for PORT= below.
         return r.SetNumber(r.m_settings.proxyPort, c, 65'535, true);
       }},
      {.id = Id::Port, .keyword = "PORT=",
       .run = [](I& r, const Call& c) { return r.SetNumber(r.m_settings.port, c, 65'535, true); }},
      {.id = Id::ServerType, .keyword = "SERVERTYPE=",
       .run = [](I& r, const Call& c) {
         // Called for its effect alone: the setting is stored, and the note below is returned in
         // place of the outcome of SetText.
         r.SetText(r.m_settings.serverType, c);
         return Outcome::Ok("recorded; listings are read in any known form");
       }},
      {.id = Id::DialEntry, .keyword = "DIALENTRY=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.dialEntry, c); }},
      {.id = Id::DialLoginUser, .keyword = "DIALLOGINUSER=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.dialUser, c); }},
      {.id = Id::DialLoginPassword, .keyword = "DIALLOGINPASSWORD=",
       .run = [](I& r, const Call& c) { return r.SetText(r.m_settings.dialPassword, c); },
       .secret = true},
      // The connection and transfers.
      {.id = Id::Connect, .keyword = "CONNECT", .run = [](I& r, const Call&) { return r.Connect(); }},
      {.id = Id::Disconnect, .keyword = "DISCONNECT",
       .run = [](I& r, const Call&) { return r.Disconnect(); }},
      {.id = Id::Get, .keyword = "GET ",
       .run = [](I& r, const Call& c) { return r.Get(c, When::Always); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "get", .shows = S::RemoteFirst},
      {.id = Id::GetTree, .keyword = "GETTREE ",
       .run = [](I& r, const Call& c) { return r.GetTree(c, false); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFolder,
       .rehearsal = "get the tree"},
      {.id = Id::GetIfNewer, .keyword = "GETIFNEWER ",
       .run = [](I& r, const Call& c) { return r.Get(c, When::DestMissingOrOlder); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "get, when newer,", .shows = S::RemoteFirst},
      {.id = Id::GetIfNew, .keyword = "GETIFNEW ",
       .run = [](I& r, const Call& c) { return r.Get(c, When::DestMissing); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "get, when new,", .shows = S::RemoteFirst},
      {.id = Id::GetIfOlder, .keyword = "GETIFOLDER ",
       .run = [](I& r, const Call& c) { return r.Get(c, When::DestNewer); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "get, when older,", .shows = S::RemoteFirst},
      {.id = Id::Send, .keyword = "SEND ",
       .run = [](I& r, const Call& c) { return r.Send(c, When::Always); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "send", .shows = S::LocalFirst},
      {.id = Id::SendTree, .keyword = "SENDTREE ",
       .run = [](I& r, const Call& c) { return r.SendTree(c, false); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFolder,
       .rehearsal = "send the tree"},
      {.id = Id::SendIfNewer, .keyword = "SENDIFNEWER ",
       .run = [](I& r, const Call& c) { return r.Send(c, When::DestMissingOrOlder); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "send, when newer,", .shows = S::LocalFirst},
      {.id = Id::SendIfOlder, .keyword = "SENDIFOLDER ",
       .run = [](I& r, const Call& c) { return r.Send(c, When::DestNewer); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "send, when older,", .shows = S::LocalFirst},
      {.id = Id::ResumeGet, .keyword = "RESUME-GET ",
       .run = [](I& r, const Call& c) { return r.ResumeGet(c); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "resume getting", .shows = S::RemoteFirst},
      {.id = Id::ResumeSend, .keyword = "RESUME-SEND ",
       .run = [](I& r, const Call& c) { return r.ResumeSend(c); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "resume sending", .shows = S::LocalFirst},
      {.id = Id::AppendGet, .keyword = "APPEND-GET ",
       .run = [](I& r, const Call& c) { return r.AppendGet(c); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "append", .shows = S::RemoteFirst},
      {.id = Id::AppendSend, .keyword = "APPEND-SEND ",
       .run = [](I& r, const Call& c) { return r.AppendSend(c); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "append", .shows = S::LocalFirst},
      {.id = Id::GetTreeNew, .keyword = "GETTREENEW",
       .run = [](I& r, const Call& c) { return r.GetTree(c, true); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFolder,
       .rehearsal = "get the new files of the tree"},
      {.id = Id::SendTreeNew, .keyword = "SENDTREENEW",
       .run = [](I& r, const Call& c) { return r.SendTree(c, true); },
       .needsConnection = true, .minArguments = 1, .missing = kLocalFolder,
       .rehearsal = "send the new files of the tree"},
      {.id = Id::Ascii, .keyword = "ASCII", .run = [](I& r, const Call&) { return r.SetAscii(true); }},
      {.id = Id::Binary, .keyword = "BINARY",
       .run = [](I& r, const Call&) { return r.SetAscii(false); }},
      {.id = Id::ForceLowerOn, .keyword = "FORCELOWERON",
       .run = [](I& r, const Call&) { return r.SetForceLower(true); }},
      {.id = Id::ForceLowerOff, .keyword = "FORCELOWEROFF",
       .run = [](I& r, const Call&) { return r.SetForceLower(false); }},
      {.id = Id::ForceUpperOn, .keyword = "FORCEUPPERON",
       .run = [](I& r, const Call&) { return r.SetForceUpper(true); }},
      {.id = Id::ForceUpperOff, .keyword = "FORCEUPPEROFF",
       .run = [](I& r, const Call&) { return r.SetForceUpper(false); }},
      // The server's files.
      {.id = Id::RemoteCd, .keyword = "REMOTE-CD",
       .run = [](I& r, const Call& c) { return r.RemoteCd(c); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFolder},
      {.id = Id::RemoteMd, .keyword = "REMOTE-MD",
       .run = [](I& r, const Call& c) { return r.RemoteMd(c); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFolder,
       .rehearsal = "make the remote folder"},
      {.id = Id::RemoteDelete, .keyword = "REMOTE-DELETE",
       .run = [](I& r, const Call& c) { return r.RemoteDelete(c); },
       .needsConnection = true, .minArguments = 1, .missing = kRemoteFile,
       .rehearsal = "delete on the server"},
      {.id = Id::RemoteRename, .keyword = "REMOTE-RENAME",
       .run = [](I& r, const Call& c) { return r.RemoteRename(c); },
       .needsConnection = true, .minArguments = 2, .missing = kTwoNames,
       .rehearsal = "rename on the server"},
      {.id = Id::RemoteExec, .keyword = "REMOTE-EXEC ",
       .run = [](I& r, const Call& c) { return r.RemoteExec(c); },
       .needsConnection = true, .minArguments = 1, .missing = "the command to run is missing",
       .rehearsal = "have the server run"},
      {.id = Id::Chmod, .keyword = "CHMOD ",
       .run = [](I& r, const Call& c) { return r.Chmod(c); },
       .needsConnection = true, .minArguments = 2,
       .missing = "the remote file and the attribute are needed",
       .rehearsal = "change the permissions to"},
      {.id = Id::DoCommand, .keyword = "DOCOMMAND",
       .run = [](I& r, const Call& c) { return r.DoCommand(c); },
       .needsConnection = true, .minArguments = 1, .missing = "DOCOMMAND needs the command to send",
       .rehearsal = "send the command"},
      {.id = Id::RemoteList, .keyword = "REMOTE-LIST",
       .run = [](I& r, const Call& c) { return r.RemoteList(c); }, .needsConnection = true},
      // This machine.
      {.id = Id::LocalCd, .keyword = "LOCAL-CD",
       .run = [](I& r, const Call& c) { return r.LocalCd(c); },
       .minArguments = 1, .missing = kLocalFolder},
      {.id = Id::LocalMd, .keyword = "LOCAL-MD ",
       .run = [](I& r, const Call& c) { return r.LocalMd(c); },
       .minArguments = 1, .missing = kLocalFolder, .rehearsal = "make the local folder"},
      {.id = Id::LocalDelete, .keyword = "LOCAL-DELETE",
       .run = [](I& r, const Call& c) { return r.LocalDelete(c); },
       .minArguments = 1, .missing = kLocalFile, .rehearsal = "delete"},
      {.id = Id::LocalRename, .keyword = "LOCAL-RENAME",
       .run = [](I& r, const Call& c) { return r.LocalRename(c); },
       .minArguments = 2, .missing = kTwoNames, .rehearsal = "rename"},
      {.id = Id::LocalCopy, .keyword = "LOCAL-COPY ",
       .run = [](I& r, const Call& c) { return r.LocalCopy(c); },
       .minArguments = 2, .missing = "the source and the target are needed", .rehearsal = "copy"},
      {.id = Id::LocalList, .keyword = "LOCAL-LIST",
       .run = [](I& r, const Call& c) { return r.LocalList(c); }},
      {.id = Id::LocalExec, .keyword = "LOCAL-EXEC ",
       .run = [](I& r, const Call& c) { return r.LocalExec(c, false); },
       .minArguments = 1, .missing = "the program is missing", .rehearsal = "start"},
      {.id = Id::LocalExecAndWait, .keyword = "LOCAL-EXECANDWAIT ",
       .run = [](I& r, const Call& c) { return r.LocalExec(c, true); },
       .minArguments = 1, .missing = "the program is missing", .rehearsal = "run"},
      {.id = Id::WaitForFile, .keyword = "WAITFORFILE ",
       .run = [](I& r, const Call& c) { return r.WaitForFile(c); },
       .minArguments = 1, .missing = kLocalFile, .rehearsal = "wait for"},
      {.id = Id::WaitSeconds, .keyword = "WAITSECONDS ",
       .run = [](I& r, const Call& c) { return r.WaitSeconds(c, 0, 1); },
       .rehearsal = "wait (seconds)"},
      {.id = Id::Sleep, .keyword = "SLEEP",
       .run = [](I& r, const Call& c) { return r.WaitSeconds(c, 1000, 0.001); },
       .rehearsal = "wait (milliseconds)"},
      // The run itself: jumps, variables, parameters.
      {.id = Id::Goto, .keyword = "GOTO ",
       .run = [](I&, const Call& c) {
         // A jump is made by overwriting `next`, which refers to a variable of the caller: a jump
         // of 12 makes statement 12 run after this one. The value must be a resolved index,
         // because the cast would turn a negative number into a huge one.
         c.next = static_cast<std::size_t>(c.in.jump);
         return Outcome::Ok();
       },
       .repeatable = false, .steersFlow = true, .takesWords = false},
      {.id = Id::If, .keyword = "IF ", .run = [](I& r, const Call& c) { return r.If(c); },
       .repeatable = false, .steersFlow = true, .takesWords = false},
      {.id = Id::Else, .keyword = "ELSE",
       .run = [](I&, const Call& c) {
         // Same mechanism as GOTO, but the target comes from the block structure and not from a
         // label. ENDIF needs no jump: its handler does nothing, and the run goes on with the next
         // statement. All the same it is marked steersFlow, like IF, ELSE and GOTO.
         c.next = static_cast<std::size_t>(c.in.jump);  // the IF branch ran: skip the ELSE branch
         return Outcome::Ok();
       },
       .repeatable = false, .steersFlow = true, .takesWords = false},
      {.id = Id::EndIf, .keyword = "ENDIF", .run = [](I&, const Call&) { return Outcome::Ok(); },
       .repeatable = false, .steersFlow = true, .takesWords = false},
      {.id = Id::CharVariable, .keyword = "CHARVARIABLE",
       .run = [](I& r, const Call& c) { return r.Declare(Type::Text, c); }, .repeatable = false},
      {.id = Id::NumVariable, .keyword = "NUMVARIABLE",
       .run = [](I& r, const Call& c) { return r.Declare(Type::Whole, c); }, .repeatable = false},
      {.id = Id::RealVariable, .keyword = "REALVARIABLE",
       .run = [](I& r, const Call& c) { return r.Declare(Type::Real, c); }, .repeatable = false},
      {.id = Id::Let, .keyword = "LET ", .run = [](I& r, const Call& c) { return r.Let(c); }},
      {.id = Id::Input, .keyword = "INPUT ", .run = [](I& r, const Call& c) { return r.Input(c); },
       .repeatable = false},
      {.id = Id::Message, .keyword = "MESSAGE ",
       .run = [](I& r, const Call& c) { return r.Message(c); }},
      {.id = Id::Include, .keyword = "#INCLUDE ", .run = nullptr, .repeatable = false},
      {.id = Id::AllParams, .keyword = "ALLPARAMS ",
       .run = [](I& r, const Call& c) { return r.AllParams(c); }, .repeatable = false,
       .takesWords = false},
      // Dialling.
      {.id = Id::Dial, .keyword = "DIAL", .run = [](I& r, const Call&) { return r.Dial(); },
       .rehearsal = "dial"},
      {.id = Id::HangUp, .keyword = "HANGUP", .run = [](I& r, const Call&) { return r.HangUp(); },
       .rehearsal = "hang up"},
      // What a console program does in place of the windows and dialogs.
      {.id = Id::Silent, .keyword = "SILENT",
       .run = [](I&, const Call&) {
         // The statement is accepted and succeeds, so a script written for a program with windows
         // runs on; the interpreter is not touched.
         return Outcome::Ok("a console program has no window to hide; the log goes on");
       }},
      {.id = Id::Restore, .keyword = "RESTORE",
       .run = [](I&, const Call&) { return Outcome::Ok("a console program has no window"); }},
      {.id = Id::HideApp, .keyword = "HIDEAPP",
       .run = [](I&, const Call&) {
         return Outcome::Ok("a console program has no window to hide; the log goes on");
       }},
      {.id = Id::ShowApp, .keyword = "SHOWAPP",
       .run = [](I&, const Call&) { return Outcome::Ok("a console program has no window"); }},
      {.id = Id::NoDialogs, .keyword = "NODIALOGS",
       .run = [](I& r, const Call&) { return r.SetDialogs(false); }},
      {.id = Id::ShowDialogs, .keyword = "SHOWDIALOGS",
       .run = [](I& r, const Call&) { return r.SetDialogs(true); }},
      {.id = Id::ShowTransferDialogs, .keyword = "SHOWTRANSFERDIALOGS",
       .run = [](I&, const Call&) {
         // The same note as for NOTRANSFERDIALOGS: neither statement changes a setting, unlike
         // NODIALOGS and SHOWDIALOGS, which call SetDialogs.
         return Outcome::Ok("transfers are reported in the log, one line each");
       }},
      {.id = Id::NoTransferDialogs, .keyword = "NOTRANSFERDIALOGS",
       .run = [](I&, const Call&) {
         return Outcome::Ok("transfers are reported in the log, one line each");
       }},
      {.id = Id::PingOn, .keyword = "PINGON",
       .run = [](I&, const Call&) {
         // PINGON and PINGOFF share this answer, since neither switches anything.
         return Outcome::Ok("the connection is always kept alive with TCP keep-alive");
       }},
      {.id = Id::PingOff, .keyword = "PINGOFF",
       .run = [](I&, const Call&) {
         return Outcome::Ok("the connection is always kept alive with TCP keep-alive");
       }},
      {.id = Id::Beep, .keyword = "BEEP", .run = [](I& r, const Call&) { return r.Beep(); }},
      {.id = Id::Title, .keyword = "TITLE", .run = [](I& r, const Call& c) { return r.Title(c); }},
      {.id = Id::SkipLogging, .keyword = "SKIPLOGGING",
       .run = [](I& r, const Call&) { return r.SkipLogging(); }},
  };
  // clang-format on
  return kRows;
}

namespace {

// The table seen from both sides: from the position in CommandTable to the row, and from the
// number of a StatementId to that position. Both arrays are filled together in TheIndex, so that
// they agree.
struct Index {
  // The braces set the pointers to null, and null remains for a command that has no row.
  // StatementFor passes it on as "not carried out".
  std::array<const Statement*, kCommandCount> byCommand{};
  // Indexed by the number of the id with no bounds check, so the numbers of StatementId must stay
  // below 256.
  std::array<int, 256> commandOf{};
};

// Builds the index on the first call and returns the same object afterwards. The initialization of
// a static local runs once even when several threads arrive together, and the index is const from
// then on, so reading it needs no lock.
const Index& TheIndex() {
  static const Index kIndex = [] {
    Index index;
    // The braces of the array would leave 0, which is a valid command number; -1 marks an id whose
    // keyword is not in CommandTable.
    index.commandOf.fill(-1);
    // `row` has to be a reference: its address is stored below, and the address of a copy would
    // dangle after the loop step.
    for (const Statement& row : Statements()) {
      for (std::size_t i = 0; i < kCommandCount; ++i) {
        // The whole text must be equal, including a closing space or "=": a row with "GET" would
        // not match a command "GET ", and its statement would then count as one the runner does
        // not carry out. No error is raised for a row that finds no match.
        if (CommandTable[i] != row.keyword) continue;
        index.byCommand[i] = &row;
        // The loop goes on after a match, so if a keyword stood twice in CommandTable, both
        // positions would lead to the row, and the id would keep the later one.
        index.commandOf[static_cast<std::size_t>(row.id)] = static_cast<int>(i);
      }
    }
    return index;
  }();
  return kIndex;
}

}  // namespace

// Null has two causes: the number is outside CommandTable, or the command there has no row.
// Callers may therefore pass -1, as CommandOf returns it, but must test the result.
const Statement* StatementFor(int command) {
  // The test for negative numbers comes before the cast to size_t, which would make a huge index
  // of them.
  if (command < 0 || command >= static_cast<int>(kCommandCount)) return nullptr;
  return TheIndex().byCommand[static_cast<std::size_t>(command)];
}

// Searches the rows one by one and so does not depend on their order, unlike a lookup by index.
// The reference is to the static table and stays valid.
const Statement& StatementOf(StatementId id) {
  for (const Statement& row : Statements()) {
    if (row.id == id) return row;
  }
  // Reached only for an id without a row; the caller then gets the HOST= row and can't tell it
  // from a real match.
  return Statements().front();  // every id has its row (checked by the tests)
}

// Gives -1 when the keyword of the id is not in CommandTable; StatementFor and Is accept that
// number and answer null and false.
int CommandOf(StatementId id) { return TheIndex().commandOf[static_cast<std::size_t>(id)]; }

// Compares by id, so callers need not know the position of a keyword in CommandTable. A command
// out of range or without a row is simply not the statement asked for: Is(-1, StatementId::Goto)
// is false.
bool Is(int command, StatementId id) {
  const Statement* row = StatementFor(command);
  return row != nullptr && row->id == id;
}

// Keywords in the table carry the character that ends them, as in "GET " or "HOST=", so they go
// through TrimControl before they are shown.
std::string_view ShownKeyword(const Statement& statement) { return TrimControl(statement.keyword); }

// The value of a statement whose row is marked secret: PASSWORD=, PROXYPASSWORD= and
// DIALLOGINPASSWORD=. Nullopt means that the line holds no such statement, while an empty view
// means that it does, but with nothing after the keyword. The view points into `line`, so it must
// not outlive the text behind it.
std::optional<std::string_view> SecretValue(std::string_view line) {
  const LineClass kind = ClassifyLine(line);
  if (kind.kind != LineKind::Statement) return std::nullopt;
  const Statement* row = StatementFor(kind.command);
  // A command without a row has no secret flag to read, so null is tested first.
  if (row == nullptr || !row->secret) return std::nullopt;
  // Cuts by length, counted from the first character of the line: "PASSWORD=" has 9 characters, so
  // "PASSWORD=abc" gives "abc". The keyword must therefore stand at the very start, and the
  // spelling in the line must be as long as the one in the table.
  return line.substr(row->keyword.size());
}

// The form of a script line for showing: a secret value is replaced, and other lines come back
// unchanged. The result is a string of its own, independent of the buffer of `line`.
std::string MaskedStatement(std::string_view line) {
  const std::optional<std::string_view> value = SecretValue(line);
  if (!value) return std::string(line);
  // Keeps what stands before the value: for "PASSWORD=abc", 12 - 3 = 9 characters, giving
  // "PASSWORD=********". The number of asterisks is fixed, so the output shows neither the length
  // of the value nor whether it is empty.
  return std::string(line.substr(0, line.size() - value->size())) + "********";
}
