#include "script/StatementTable.h"

#include <array>

#include "script/ClassifyLine.h"
#include "script/CommandTable.h"
#include "std/TrimControl.h"

std::span<const Statement> Statements() {
  using Id = StatementId;
  using S = ShownSize;
  static constexpr std::string_view kRemoteFile = "the remote file is missing";
  static constexpr std::string_view kLocalFile = "the local file is missing";
  static constexpr std::string_view kRemoteFolder = "the remote folder is missing";
  static constexpr std::string_view kLocalFolder = "the local folder is missing";
  static constexpr std::string_view kTwoNames = "the old and the new name are needed";
  // clang-format off
  static constexpr Statement kRows[] = {
      // Settings.
      {.id = Id::Host, .keyword = "HOST="},
      {.id = Id::User, .keyword = "USER="},
      {.id = Id::Password, .keyword = "PASSWORD=", .secret = true},
      {.id = Id::Timeout, .keyword = "TIMEOUT="},
      {.id = Id::Proxy, .keyword = "PROXY="},
      {.id = Id::ProxyPassword, .keyword = "PROXYPASSWORD=", .secret = true},
      {.id = Id::ProxyUser, .keyword = "PROXYUSER="},
      {.id = Id::ProxyPort, .keyword = "PROXYPORT="},
      {.id = Id::Port, .keyword = "PORT="},
      {.id = Id::ServerType, .keyword = "SERVERTYPE="},
      {.id = Id::DialEntry, .keyword = "DIALENTRY="},
      {.id = Id::DialLoginUser, .keyword = "DIALLOGINUSER="},
      {.id = Id::DialLoginPassword, .keyword = "DIALLOGINPASSWORD=", .secret = true},
      // The connection and transfers.
      {.id = Id::Connect, .keyword = "CONNECT"},
      {.id = Id::Disconnect, .keyword = "DISCONNECT"},
      {.id = Id::Get, .keyword = "GET ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "get", .shows = S::RemoteFirst},
      {.id = Id::GetTree, .keyword = "GETTREE ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFolder, .rehearsal = "get the tree"},
      {.id = Id::GetIfNewer, .keyword = "GETIFNEWER ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "get, when newer,", .shows = S::RemoteFirst},
      {.id = Id::GetIfNew, .keyword = "GETIFNEW ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "get, when new,", .shows = S::RemoteFirst},
      {.id = Id::GetIfOlder, .keyword = "GETIFOLDER ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "get, when older,", .shows = S::RemoteFirst},
      {.id = Id::Send, .keyword = "SEND ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFile, .rehearsal = "send", .shows = S::LocalFirst},
      {.id = Id::SendTree, .keyword = "SENDTREE ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFolder, .rehearsal = "send the tree"},
      {.id = Id::SendIfNewer, .keyword = "SENDIFNEWER ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFile, .rehearsal = "send, when newer,", .shows = S::LocalFirst},
      {.id = Id::SendIfOlder, .keyword = "SENDIFOLDER ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFile, .rehearsal = "send, when older,", .shows = S::LocalFirst},
      {.id = Id::ResumeGet, .keyword = "RESUME-GET ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "resume getting", .shows = S::RemoteFirst},
      {.id = Id::ResumeSend, .keyword = "RESUME-SEND ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFile, .rehearsal = "resume sending", .shows = S::LocalFirst},
      {.id = Id::AppendGet, .keyword = "APPEND-GET ", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFile, .rehearsal = "append", .shows = S::RemoteFirst},
      {.id = Id::AppendSend, .keyword = "APPEND-SEND ", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFile, .rehearsal = "append", .shows = S::LocalFirst},
      {.id = Id::GetTreeNew, .keyword = "GETTREENEW", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFolder, .rehearsal = "get the new files of the tree"},
      {.id = Id::SendTreeNew, .keyword = "SENDTREENEW", .needsConnection = true, .minArguments = 1,
       .missing = kLocalFolder, .rehearsal = "send the new files of the tree"},
      {.id = Id::Ascii, .keyword = "ASCII"},
      {.id = Id::Binary, .keyword = "BINARY"},
      {.id = Id::ForceLowerOn, .keyword = "FORCELOWERON"},
      {.id = Id::ForceLowerOff, .keyword = "FORCELOWEROFF"},
      {.id = Id::ForceUpperOn, .keyword = "FORCEUPPERON"},
      {.id = Id::ForceUpperOff, .keyword = "FORCEUPPEROFF"},
      // The server's files.
      {.id = Id::RemoteCd, .keyword = "REMOTE-CD", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFolder},
      {.id = Id::RemoteMd, .keyword = "REMOTE-MD", .needsConnection = true, .minArguments = 1,
       .missing = kRemoteFolder, .rehearsal = "make the remote folder"},
      {.id = Id::RemoteDelete, .keyword = "REMOTE-DELETE", .needsConnection = true,
       .minArguments = 1, .missing = kRemoteFile, .rehearsal = "delete on the server"},
      {.id = Id::RemoteRename, .keyword = "REMOTE-RENAME", .needsConnection = true,
       .minArguments = 2, .missing = kTwoNames, .rehearsal = "rename on the server"},
      {.id = Id::RemoteExec, .keyword = "REMOTE-EXEC ", .needsConnection = true, .minArguments = 1,
       .missing = "the command to run is missing", .rehearsal = "have the server run"},
      {.id = Id::Chmod, .keyword = "CHMOD ", .needsConnection = true, .minArguments = 2,
       .missing = "the remote file and the attribute are needed",
       .rehearsal = "change the permissions to"},
      {.id = Id::DoCommand, .keyword = "DOCOMMAND", .needsConnection = true, .minArguments = 1,
       .missing = "DOCOMMAND needs the command to send", .rehearsal = "send the command"},
      {.id = Id::RemoteList, .keyword = "REMOTE-LIST", .needsConnection = true},
      // This machine.
      {.id = Id::LocalCd, .keyword = "LOCAL-CD", .minArguments = 1, .missing = kLocalFolder},
      {.id = Id::LocalMd, .keyword = "LOCAL-MD ", .minArguments = 1, .missing = kLocalFolder,
       .rehearsal = "make the local folder"},
      {.id = Id::LocalDelete, .keyword = "LOCAL-DELETE", .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "delete"},
      {.id = Id::LocalRename, .keyword = "LOCAL-RENAME", .minArguments = 2, .missing = kTwoNames,
       .rehearsal = "rename"},
      {.id = Id::LocalCopy, .keyword = "LOCAL-COPY ", .minArguments = 2,
       .missing = "the source and the target are needed", .rehearsal = "copy"},
      {.id = Id::LocalList, .keyword = "LOCAL-LIST"},
      {.id = Id::LocalExec, .keyword = "LOCAL-EXEC ", .minArguments = 1,
       .missing = "the program is missing", .rehearsal = "start"},
      {.id = Id::LocalExecAndWait, .keyword = "LOCAL-EXECANDWAIT ", .minArguments = 1,
       .missing = "the program is missing", .rehearsal = "run"},
      {.id = Id::WaitForFile, .keyword = "WAITFORFILE ", .minArguments = 1, .missing = kLocalFile,
       .rehearsal = "wait for", .paces = true},
      {.id = Id::WaitSeconds, .keyword = "WAITSECONDS ", .rehearsal = "wait (seconds)",
       .paces = true},
      {.id = Id::Sleep, .keyword = "SLEEP", .rehearsal = "wait (milliseconds)", .paces = true},
      // The run itself: jumps, variables, parameters.
      {.id = Id::Goto, .keyword = "GOTO ", .repeatable = false, .steersFlow = true,
       .takesWords = false},
      {.id = Id::If, .keyword = "IF ", .repeatable = false, .steersFlow = true,
       .takesWords = false, .paces = true},
      {.id = Id::Else, .keyword = "ELSE", .repeatable = false, .steersFlow = true,
       .takesWords = false, .paces = true},
      {.id = Id::EndIf, .keyword = "ENDIF", .repeatable = false, .steersFlow = true,
       .takesWords = false},
      {.id = Id::CharVariable, .keyword = "CHARVARIABLE", .repeatable = false},
      {.id = Id::NumVariable, .keyword = "NUMVARIABLE", .repeatable = false},
      {.id = Id::RealVariable, .keyword = "REALVARIABLE", .repeatable = false},
      {.id = Id::Let, .keyword = "LET "},
      {.id = Id::Input, .keyword = "INPUT ", .repeatable = false, .paces = true},
      {.id = Id::Message, .keyword = "MESSAGE "},
      {.id = Id::Include, .keyword = "#INCLUDE ", .repeatable = false},
      {.id = Id::AllParams, .keyword = "ALLPARAMS ", .repeatable = false, .takesWords = false},
      // Dialling.
      {.id = Id::Dial, .keyword = "DIAL", .rehearsal = "dial"},
      {.id = Id::HangUp, .keyword = "HANGUP", .rehearsal = "hang up"},
      // What a console program does in place of the windows and dialogs.
      {.id = Id::Silent, .keyword = "SILENT"},
      {.id = Id::Restore, .keyword = "RESTORE"},
      {.id = Id::HideApp, .keyword = "HIDEAPP"},
      {.id = Id::ShowApp, .keyword = "SHOWAPP"},
      {.id = Id::NoDialogs, .keyword = "NODIALOGS"},
      {.id = Id::ShowDialogs, .keyword = "SHOWDIALOGS"},
      {.id = Id::ShowTransferDialogs, .keyword = "SHOWTRANSFERDIALOGS"},
      {.id = Id::NoTransferDialogs, .keyword = "NOTRANSFERDIALOGS"},
      {.id = Id::PingOn, .keyword = "PINGON"},
      {.id = Id::PingOff, .keyword = "PINGOFF"},
      {.id = Id::Beep, .keyword = "BEEP"},
      {.id = Id::Title, .keyword = "TITLE"},
      {.id = Id::SkipLogging, .keyword = "SKIPLOGGING"},
  };
  // clang-format on
  return kRows;
}

namespace {

struct Index {
  std::array<const Statement*, kCommandCount> byCommand{};
  std::array<int, 256> commandOf{};
};

const Index& TheIndex() {
  static const Index kIndex = [] {
    Index index;
    index.commandOf.fill(-1);
    for (const Statement& row : Statements()) {
      for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (CommandTable[i] != row.keyword) continue;
        index.byCommand[i] = &row;
        index.commandOf[static_cast<std::size_t>(row.id)] = static_cast<int>(i);
      }
    }
    return index;
  }();
  return kIndex;
}

}  // namespace

const Statement* StatementFor(int command) {
  if (command < 0 || command >= static_cast<int>(kCommandCount)) return nullptr;
  return TheIndex().byCommand[static_cast<std::size_t>(command)];
}

const Statement& StatementOf(StatementId id) {
  for (const Statement& row : Statements()) {
    if (row.id == id) return row;
  }
  return Statements().front();  // every id has its row (checked by the tests)
}

int CommandOf(StatementId id) { return TheIndex().commandOf[static_cast<std::size_t>(id)]; }

bool Is(int command, StatementId id) {
  const Statement* row = StatementFor(command);
  return row != nullptr && row->id == id;
}

std::string_view ShownKeyword(const Statement& statement) { return TrimControl(statement.keyword); }

std::optional<std::string_view> SecretValue(std::string_view line) {
  const LineClass kind = ClassifyLine(line);
  if (kind.kind != LineKind::Statement) return std::nullopt;
  const Statement* row = StatementFor(kind.command);
  if (row == nullptr || !row->secret) return std::nullopt;
  return line.substr(row->keyword.size());
}

std::string MaskedStatement(std::string_view line) {
  const std::optional<std::string_view> value = SecretValue(line);
  if (!value) return std::string(line);
  return std::string(line.substr(0, line.size() - value->size())) + "********";
}
