#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Every statement the runner carries out, one per row of Statements().
enum class StatementId : std::uint8_t {
  Host,
  User,
  Password,
  Timeout,
  Proxy,
  ProxyPassword,
  ProxyUser,
  ProxyPort,
  Port,
  ServerType,
  DialEntry,
  DialLoginUser,
  DialLoginPassword,
  Connect,
  Disconnect,
  Get,
  GetTree,
  GetIfNewer,
  GetIfNew,
  GetIfOlder,
  Send,
  SendTree,
  SendIfNewer,
  SendIfOlder,
  ResumeGet,
  ResumeSend,
  AppendGet,
  AppendSend,
  GetTreeNew,
  SendTreeNew,
  Ascii,
  Binary,
  ForceLowerOn,
  ForceLowerOff,
  ForceUpperOn,
  ForceUpperOff,
  RemoteCd,
  RemoteMd,
  RemoteDelete,
  RemoteRename,
  RemoteExec,
  Chmod,
  DoCommand,
  RemoteList,
  LocalCd,
  LocalMd,
  LocalDelete,
  LocalRename,
  LocalCopy,
  LocalList,
  LocalExec,
  LocalExecAndWait,
  WaitForFile,
  WaitSeconds,
  Sleep,
  Goto,
  If,
  Else,
  EndIf,
  CharVariable,
  NumVariable,
  RealVariable,
  Let,
  Input,
  Message,
  Include,
  AllParams,
  Dial,
  HangUp,
  Silent,
  Restore,
  HideApp,
  ShowApp,
  NoDialogs,
  ShowDialogs,
  ShowTransferDialogs,
  NoTransferDialogs,
  PingOn,
  PingOff,
  Beep,
  Title,
  SkipLogging,
};

// Which argument's size a rehearsal shows beside what would move.
enum class ShownSize : std::uint8_t { None, LocalFirst, RemoteFirst };

// One statement and everything that is known of it before it runs: the pre-run check refuses
// every keyword of the language that has no row, and what ALLPARAMS may not repeat; the runner
// checks a row's connection and arguments, rehearses it and masks it, and runs it by the handler
// that runner/StatementHandlers.h gives its id.
struct Statement {
  StatementId id;
  std::string_view keyword = {};  // as in CommandTable
  bool repeatable = true;         // ALLPARAMS may repeat it
  bool steersFlow = false;  // IF, ELSE, ENDIF, GOTO: "success" stays as the last command left it
  bool needsConnection = false;
  // Its arguments are words whose %%NAME%% are replaced before it runs; IF, the jumps and
  // ALLPARAMS read their text themselves.
  bool takesWords = true;
  std::size_t minArguments = 0;   // words it needs after the keyword
  std::string_view missing = {};  // the failure when fewer are given
  // What a rehearsal logs in place of running it ("would get ..."); empty for a statement that
  // changes nothing on either side and does not wait, which runs in a rehearsal as it is.
  std::string_view rehearsal = {};
  ShownSize shows = ShownSize::None;
  bool secret = false;  // its value is a password: masked wherever it is written
  // It waits, asks for input or tests a condition (or, as ELSE, jumps past its block): a jump
  // back over it is no loop that runs at full speed for ever.
  bool paces = false;
};
