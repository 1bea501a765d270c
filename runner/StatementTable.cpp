#include "runner/StatementTable.h"

#include <array>

#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "script/CommandTable.h"

namespace {

using Handler = Statement::Handler;

// A handler that runs the keyword's member with the statement's arguments.
#define VX_RUN(call)                                                   \
  [](Interpreter& r, const Instruction& in, std::size_t&) -> Outcome { \
    [[maybe_unused]] const std::string& a = in.arguments;              \
    [[maybe_unused]] const std::string_view k = Keyword(in.command);   \
    return r.call;                                                     \
  }

}  // namespace

std::span<const Statement> Statements() {
  using When = Interpreter::When;
  using VarType = Interpreter::VarType;
  static constexpr Statement kRows[] = {
      // Settings.
      {"HOST=", VX_RUN(Setting(k, a)), true, false},
      {"USER=", VX_RUN(Setting(k, a)), true, false},
      {"PASSWORD=", VX_RUN(Setting(k, a)), true, false},
      {"TIMEOUT=", VX_RUN(Setting(k, a)), true, false},
      {"PROXY=", VX_RUN(Setting(k, a)), true, false},
      {"PROXYPASSWORD=", VX_RUN(Setting(k, a)), true, false},
      {"PROXYUSER=", VX_RUN(Setting(k, a)), true, false},
      {"PROXYPORT=", VX_RUN(Setting(k, a)), true, false},
      {"PORT=", VX_RUN(Setting(k, a)), true, false},
      {"SERVERTYPE=", VX_RUN(Setting(k, a)), true, false},
      {"DIALENTRY=", VX_RUN(Setting(k, a)), true, false},
      {"DIALLOGINUSER=", VX_RUN(Setting(k, a)), true, false},
      {"DIALLOGINPASSWORD=", VX_RUN(Setting(k, a)), true, false},
      // The connection and transfers.
      {"CONNECT", VX_RUN(Connect()), true, false},
      {"DISCONNECT", VX_RUN(Disconnect()), true, false},
      {"GET ", VX_RUN(Get(a, When::Always)), true, false},
      {"GETTREE ", VX_RUN(GetTree(a, false)), true, false},
      {"GETIFNEWER ", VX_RUN(Get(a, When::DestMissingOrOlder)), true, false},
      {"GETIFNEW ", VX_RUN(Get(a, When::DestMissing)), true, false},
      {"GETIFOLDER ", VX_RUN(Get(a, When::DestNewer)), true, false},
      {"SEND ", VX_RUN(Send(a, When::Always)), true, false},
      {"SENDTREE ", VX_RUN(SendTree(a, false)), true, false},
      {"SENDIFNEWER ", VX_RUN(Send(a, When::DestMissingOrOlder)), true, false},
      {"SENDIFOLDER ", VX_RUN(Send(a, When::DestNewer)), true, false},
      {"RESUME-GET ", VX_RUN(ResumeGet(a)), true, false},
      {"RESUME-SEND ", VX_RUN(ResumeSend(a)), true, false},
      {"APPEND-GET ", VX_RUN(AppendGet(a)), true, false},
      {"APPEND-SEND ", VX_RUN(AppendSend(a)), true, false},
      {"GETTREENEW", VX_RUN(GetTree(a, true)), true, false},
      {"SENDTREENEW", VX_RUN(SendTree(a, true)), true, false},
      {"ASCII", VX_RUN(SetAscii(true)), true, false},
      {"BINARY", VX_RUN(SetAscii(false)), true, false},
      {"FORCELOWERON", VX_RUN(SetForceLower(true)), true, false},
      {"FORCELOWEROFF", VX_RUN(SetForceLower(false)), true, false},
      {"FORCEUPPERON", VX_RUN(SetForceUpper(true)), true, false},
      {"FORCEUPPEROFF", VX_RUN(SetForceUpper(false)), true, false},
      // The server's files.
      {"REMOTE-CD", VX_RUN(RemoteCd(a)), true, false},
      {"REMOTE-MD", VX_RUN(RemoteSimple("MKD", a, true)), true, false},
      {"REMOTE-DELETE", VX_RUN(RemoteDelete(a)), true, false},
      {"REMOTE-RENAME", VX_RUN(RemoteRename(a)), true, false},
      {"REMOTE-EXEC ", VX_RUN(RemoteSimple("SITE EXEC", a, false)), true, false},
      {"CHMOD ", VX_RUN(Chmod(a)), true, false},
      {"DOCOMMAND", VX_RUN(DoCommand(a)), true, false},
      {"REMOTE-LIST", VX_RUN(RemoteList(a)), true, false},
      // This machine.
      {"LOCAL-CD", VX_RUN(LocalCd(a)), true, false},
      {"LOCAL-MD ", VX_RUN(LocalMd(a)), true, false},
      {"LOCAL-DELETE", VX_RUN(LocalDelete(a)), true, false},
      {"LOCAL-RENAME", VX_RUN(LocalRename(a)), true, false},
      {"LOCAL-COPY ", VX_RUN(LocalCopy(a)), true, false},
      {"LOCAL-LIST", VX_RUN(LocalList(a)), true, false},
      {"LOCAL-EXEC ", VX_RUN(LocalExec(a, false)), true, false},
      {"LOCAL-EXECANDWAIT ", VX_RUN(LocalExec(a, true)), true, false},
      {"WAITFORFILE ", VX_RUN(WaitForFile(a)), true, false},
      {"WAITSECONDS ", VX_RUN(WaitSeconds(a, 0, 1)), true, false},
      {"SLEEP", VX_RUN(WaitSeconds(a, 1000, 0.001)), true, false},
      // The run itself: jumps, variables, parameters.
      {"GOTO ",
       [](Interpreter&, const Instruction& in, std::size_t& next) -> Outcome {
         next = static_cast<std::size_t>(in.jump);
         return Outcome::Ok();
       },
       false, true},
      {"IF ",
       [](Interpreter& r, const Instruction& in, std::size_t& next) { return r.If(in, next); },
       false, true},
      {"ELSE",
       [](Interpreter&, const Instruction& in, std::size_t& next) -> Outcome {
         next = static_cast<std::size_t>(in.jump);  // the IF branch ran: skip the ELSE branch
         return Outcome::Ok();
       },
       false, true},
      {"ENDIF", [](Interpreter&, const Instruction&, std::size_t&) { return Outcome::Ok(); }, false,
       true},
      {"CHARVARIABLE", VX_RUN(Declare(VarType::Text, a)), false, false},
      {"NUMVARIABLE", VX_RUN(Declare(VarType::Whole, a)), false, false},
      {"REALVARIABLE", VX_RUN(Declare(VarType::Real, a)), false, false},
      {"LET ", VX_RUN(Let(a)), true, false},
      {"INPUT ", VX_RUN(Input(a)), false, false},
      {"MESSAGE ", VX_RUN(Message(a)), true, false},
      {"#INCLUDE ", nullptr, false, false},
      {"ALLPARAMS ",
       [](Interpreter& r, const Instruction& in, std::size_t&) { return r.AllParams(in); }, false,
       false},
      // Dialling.
      {"DIAL", VX_RUN(Dial()), true, false},
      {"HANGUP", VX_RUN(HangUp()), true, false},
      // What a console program does in place of the windows and dialogs.
      {"SILENT", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"RESTORE", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"HIDEAPP", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"SHOWAPP", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"NODIALOGS", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"SHOWDIALOGS", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"SHOWTRANSFERDIALOGS", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"NOTRANSFERDIALOGS", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"PINGON", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"PINGOFF", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"BEEP", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"TITLE", VX_RUN(ConsoleOnly(k, a)), true, false},
      {"SKIPLOGGING", VX_RUN(ConsoleOnly(k, a)), true, false},
  };
  return kRows;
}

const Statement* StatementFor(int command) {
  static const std::array<const Statement*, kCommandCount> kByCommand = [] {
    std::array<const Statement*, kCommandCount> rows{};
    for (const Statement& row : Statements()) {
      for (std::size_t i = 0; i < kCommandCount; ++i) {
        if (CommandTable[i] == row.keyword) rows[i] = &row;
      }
    }
    return rows;
  }();
  if (command < 0 || command >= static_cast<int>(kCommandCount)) return nullptr;
  return kByCommand[static_cast<std::size_t>(command)];
}
