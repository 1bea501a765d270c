/*
 * Turns a StatementId into the function that carries out its statement. HandlerOf holds a static
 * table of captureless lambdas; a handler gets the interpreter and the Call, and then calls an
 * interpreter method, sets where the run goes on, or just answers with a note. The table is
 * indexed by the number of the id, without a search, so its rows must stand in the order of the
 * enum, which InIdOrder checks while compiling.
 */
#include "runner/StatementHandlers.h"

#include <array>
#include <cstddef>

#include "runner/Interpreter.h"

namespace {

// One row of the table. The id plays no part in the lookup at run time: it is there so that
// InIdOrder can compare it with the row's position. Only `run` is handed out.
struct HandlerRow {
  StatementId id;
  Handler run;
};

// True when row i holds the id with number i, for the whole array, and the array ends at
// SkipLogging. N is deduced from the array, so a row added or removed is noticed without a count
// to keep up. Being constexpr, it can serve in the static_assert below.
template <std::size_t N>
constexpr bool InIdOrder(const HandlerRow (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    // Two swapped rows fail here: with Password at index 1 and User at index 2, the test stops at
    // i = 1, because the number of Password is 2.
    if (static_cast<std::size_t>(rows[i].id) != i) return false;
  }
  // Catches rows left off at the end, which the loop can't see, since it visits only the rows that
  // exist. It relies on SkipLogging being the last enumerator: a StatementId added after it needs
  // this line changed as well, or an id without a row would pass.
  return N == static_cast<std::size_t>(StatementId::SkipLogging) + 1;
}

}  // namespace

// A friend of the interpreter: the handlers reach its settings and operations.
Handler HandlerOf(StatementId id) {
  using Id = StatementId;
  using I = Interpreter;
  using When = Interpreter::When;
  using Type = Variables::Type;
  // In the order of StatementId, one row each.
  static constexpr HandlerRow kHandlers[] = {
    {Id::Host, [](I& r, const Call& c) { return r.SetText(r.m_settings.host, c); }},
    {Id::User, [](I& r, const Call& c) { return r.SetText(r.m_settings.user, c); }},
    {Id::Password, [](I& r, const Call& c) { return r.SetText(r.m_settings.password, c); }},
    {Id::Timeout, [](I& r, const Call& c) {
         return r.SetNumber(r.m_settings.timeoutSeconds, c, 6'553'500, false);
       }},
    {Id::Proxy, [](I& r, const Call& c) { return r.SetText(r.m_settings.proxy, c); }},
    {Id::ProxyPassword,
     [](I& r, const Call& c) { return r.SetText(r.m_settings.proxyPassword, c); }},
    {Id::ProxyUser, [](I& r, const Call& c) { return r.SetText(r.m_settings.proxyUser, c); }},
    {Id::ProxyPort, [](I& r, const Call& c) {
         // 65'535 is the highest TCP port number; PORT= passes the same one.
         return r.SetNumber(r.m_settings.proxyPort, c, 65'535, true);
       }},
    {Id::Port, [](I& r, const Call& c) { return r.SetNumber(r.m_settings.port, c, 65'535, true); }},
    {Id::ServerType, [](I& r, const Call& c) {
         // The text is stored first; the outcome of SetText is then replaced by this note for the
         // log.
         r.SetText(r.m_settings.serverType, c);
         return Outcome::Ok("recorded; listings are read in any known form");
       }},
    {Id::DialEntry, [](I& r, const Call& c) { return r.SetText(r.m_settings.dialEntry, c); }},
    {Id::DialLoginUser, [](I& r, const Call& c) { return r.SetText(r.m_settings.dialUser, c); }},
    {Id::DialLoginPassword,
     [](I& r, const Call& c) { return r.SetText(r.m_settings.dialPassword, c); }},
    {Id::Connect, [](I& r, const Call&) { return r.Connect(); }},
    {Id::Disconnect, [](I& r, const Call&) { return r.Disconnect(); }},
    {Id::Get, [](I& r, const Call& c) { return r.Get(c, When::Always); }},
    {Id::GetTree, [](I& r, const Call& c) { return r.GetTree(c, false); }},
    {Id::GetIfNewer, [](I& r, const Call& c) { return r.Get(c, When::DestMissingOrOlder); }},
    {Id::GetIfNew, [](I& r, const Call& c) { return r.Get(c, When::DestMissing); }},
    {Id::GetIfOlder, [](I& r, const Call& c) { return r.Get(c, When::DestNewer); }},
    {Id::Send, [](I& r, const Call& c) { return r.Send(c, When::Always); }},
    {Id::SendTree, [](I& r, const Call& c) { return r.SendTree(c, false); }},
    {Id::SendIfNewer, [](I& r, const Call& c) { return r.Send(c, When::DestMissingOrOlder); }},
    {Id::SendIfOlder, [](I& r, const Call& c) { return r.Send(c, When::DestNewer); }},
    {Id::ResumeGet, [](I& r, const Call& c) { return r.ResumeGet(c); }},
    {Id::ResumeSend, [](I& r, const Call& c) { return r.ResumeSend(c); }},
    {Id::AppendGet, [](I& r, const Call& c) { return r.AppendGet(c); }},
    {Id::AppendSend, [](I& r, const Call& c) { return r.AppendSend(c); }},
    {Id::GetTreeNew, [](I& r, const Call& c) { return r.GetTree(c, true); }},
    {Id::SendTreeNew, [](I& r, const Call& c) { return r.SendTree(c, true); }},
    {Id::Ascii, [](I& r, const Call&) { return r.SetAscii(true); }},
    {Id::Binary, [](I& r, const Call&) { return r.SetAscii(false); }},
    {Id::ForceLowerOn, [](I& r, const Call&) { return r.SetForceLower(true); }},
    {Id::ForceLowerOff, [](I& r, const Call&) { return r.SetForceLower(false); }},
    {Id::ForceUpperOn, [](I& r, const Call&) { return r.SetForceUpper(true); }},
    {Id::ForceUpperOff, [](I& r, const Call&) { return r.SetForceUpper(false); }},
    {Id::RemoteCd, [](I& r, const Call& c) { return r.RemoteCd(c); }},
    {Id::RemoteMd, [](I& r, const Call& c) { return r.RemoteMd(c); }},
    {Id::RemoteDelete, [](I& r, const Call& c) { return r.RemoteDelete(c); }},
    {Id::RemoteRename, [](I& r, const Call& c) { return r.RemoteRename(c); }},
    {Id::RemoteExec, [](I& r, const Call& c) { return r.RemoteExec(c); }},
    {Id::Chmod, [](I& r, const Call& c) { return r.Chmod(c); }},
    {Id::DoCommand, [](I& r, const Call& c) { return r.DoCommand(c); }},
    {Id::RemoteList, [](I& r, const Call& c) { return r.RemoteList(c); }},
    {Id::LocalCd, [](I& r, const Call& c) { return r.LocalCd(c); }},
    {Id::LocalMd, [](I& r, const Call& c) { return r.LocalMd(c); }},
    {Id::LocalDelete, [](I& r, const Call& c) { return r.LocalDelete(c); }},
    {Id::LocalRename, [](I& r, const Call& c) { return r.LocalRename(c); }},
    {Id::LocalCopy, [](I& r, const Call& c) { return r.LocalCopy(c); }},
    {Id::LocalList, [](I& r, const Call& c) { return r.LocalList(c); }},
    {Id::LocalExec, [](I& r, const Call& c) { return r.LocalExec(c, false); }},
    {Id::LocalExecAndWait, [](I& r, const Call& c) { return r.LocalExec(c, true); }},
    {Id::WaitForFile, [](I& r, const Call& c) { return r.WaitForFile(c); }},
    {Id::WaitSeconds, [](I& r, const Call& c) { return r.WaitSeconds(c, 0, 1); }},
    {Id::Sleep, [](I& r, const Call& c) { return r.WaitSeconds(c, 1000, 0.001); }},
    {Id::Goto, [](I&, const Call& c) {
         // `next` is a reference inside Call, so a handler can write through it although the Call
         // itself is const. The jump must have been resolved to an index of zero or more by now:
         // the cast would turn -1 into the largest size_t.
         c.next = static_cast<std::size_t>(c.in.jump);
         return Outcome::Ok();
       }},
    {Id::If, [](I& r, const Call& c) { return r.If(c); }},
    {Id::Else, [](I&, const Call& c) {
         c.next = static_cast<std::size_t>(c.in.jump);  // the IF branch ran: skip the ELSE branch
         return Outcome::Ok();
       }},
    {Id::EndIf, [](I&, const Call&) { return Outcome::Ok(); }},
    {Id::CharVariable, [](I& r, const Call& c) { return r.Declare(Type::Text, c); }},
    {Id::NumVariable, [](I& r, const Call& c) { return r.Declare(Type::Whole, c); }},
    {Id::RealVariable, [](I& r, const Call& c) { return r.Declare(Type::Real, c); }},
    {Id::Let, [](I& r, const Call& c) { return r.Let(c); }},
    {Id::Input, [](I& r, const Call& c) { return r.Input(c); }},
    {Id::Message, [](I& r, const Call& c) { return r.Message(c); }},
    {Id::Include, nullptr},
    {Id::AllParams, [](I& r, const Call& c) { return r.AllParams(c); }},
    {Id::Dial, [](I& r, const Call&) { return r.Dial(); }},
    {Id::HangUp, [](I& r, const Call&) { return r.HangUp(); }},
    {Id::Silent, [](I&, const Call&) {
         // The interpreter has no name in this handler and its neighbours because they leave it
         // untouched: the statement succeeds, and the note says why nothing happens.
         return Outcome::Ok("a console program has no window to hide; the log goes on");
       }},
    {Id::Restore, [](I&, const Call&) { return Outcome::Ok("a console program has no window"); }},
    {Id::HideApp, [](I&, const Call&) {
         return Outcome::Ok("a console program has no window to hide; the log goes on");
       }},
    {Id::ShowApp, [](I&, const Call&) { return Outcome::Ok("a console program has no window"); }},
    {Id::NoDialogs, [](I& r, const Call&) { return r.SetDialogs(false); }},
    {Id::ShowDialogs, [](I& r, const Call&) { return r.SetDialogs(true); }},
    {Id::ShowTransferDialogs, [](I&, const Call&) {
         return Outcome::Ok("transfers are reported in the log, one line each");
       }},
    {Id::NoTransferDialogs, [](I&, const Call&) {
         return Outcome::Ok("transfers are reported in the log, one line each");
       }},
    {Id::PingOn, [](I&, const Call&) {
         // PINGON and PINGOFF give the same answer and change nothing, so PINGOFF does not turn
         // the keep-alive off.
         return Outcome::Ok("the connection is always kept alive with TCP keep-alive");
       }},
    {Id::PingOff, [](I&, const Call&) {
         return Outcome::Ok("the connection is always kept alive with TCP keep-alive");
       }},
    {Id::Beep, [](I& r, const Call&) { return r.Beep(); }},
    {Id::Title, [](I& r, const Call& c) { return r.Title(c); }},
    {Id::SkipLogging, [](I& r, const Call&) { return r.SkipLogging(); }},
  };
  // A StatementId put in the middle of the enum stops the build here until its row stands at the
  // same place.
  static_assert(InIdOrder(kHandlers), "one handler row for each StatementId, in its order");
  // There is no range check, so `id` must be a real enumerator, not a number cast to one. For
  // Include the result is a null pointer, which a caller has to test before calling it.
  return kHandlers[static_cast<std::size_t>(id)].run;
}
