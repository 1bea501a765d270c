#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/DialUp.h"
#include "runner/FileTransfer.h"
#include "runner/KeptPartials.h"
#include "runner/Outcome.h"
#include "runner/Program.h"
#include "runner/RemoteSession.h"
#include "runner/RetryPolicy.h"
#include "runner/RunEvents.h"
#include "runner/StatementHandlers.h"
#include "runner/StopSignal.h"
#include "runner/Tally.h"
#include "runner/TransferMeter.h"
#include "runner/TransferQueue.h"
#include "runner/UploadWay.h"
#include "runner/Variables.h"

class RunLog;

// The longest wait a script may ask for (WAITSECONDS, SLEEP, WAITFORFILE): one day.
inline constexpr double kMaxWaitSeconds = 86400;

// Opens a logged-in session for the login settings; the real one picks the protocol from HOST=
// (OpenSession), tests give a fake server.
using SessionFactory = std::function<std::unique_ptr<RemoteSession>(const LoginSettings& settings)>;

// Runs a checked program from its first statement. Every executed statement gets one log line
// with its outcome. A failing command does not stop the run; it clears "success" for the next
// IF and is reported in the exit code.
class Interpreter {
 public:
  // `events` (when given) hears of every statement, transfer and prompt; `terminal`: standard
  // error is a terminal that shows a meter for long transfers.
  Interpreter(const Program& program, std::vector<std::string> parameters, RunLog& log,
              std::FILE* input = stdin, SessionFactory openSession = {},
              RunEvents* events = nullptr, bool terminal = false);
  // How often a statement that failed for a transient reason is tried again.
  void SetRetries(int retries) { m_retry = RetryPolicy(retries); }
  // A rehearsal: every statement that would change something on either side (or wait) is only
  // logged as what it would do; connecting, listing, conditions and variables run as they do.
  void SetRehearsal(bool rehearsal) { m_rehearsal = rehearsal; }
  // How many connections a transfer of many files may use at once (1 to 16).
  void SetParallel(int connections) { m_parallel = connections; }
  // How uploads reach their names: by a temporary name (the default) or directly.
  void SetUploadMode(UploadMode mode) { m_uploads = std::make_unique<UploadWay>(mode); }
  // kExitOk when every command succeeded, kExitCommandFailed when one failed,
  // kExitConnectFailed when connecting or logging in failed, kExitStopped when a signal stopped
  // it (the log says which).
  int Run();

 private:
  // The settings statements fill.
  struct RunSettings : LoginSettings {
    std::string serverType;
    std::string dialEntry;
    std::string dialUser;
    std::string dialPassword;
  };
  // When a file is transferred, judged by the destination's copy.
  enum class When { Always, DestMissingOrOlder, DestMissing, DestNewer };

  // The statement table runs each keyword's member below.
  friend Handler HandlerOf(StatementId id);

  // The run itself (Interpreter.cpp).
  void RunStatements();
  Outcome Execute(const Instruction& in, std::size_t& next);
  Outcome ExecuteCaught(const Instruction& in, std::size_t& next);
  Outcome Rehearse(const Statement& row, const std::vector<std::string>& args);
  // The statement as the log shows it: password values masked.
  std::string ShownStatement(const Instruction& in) const;
  void Report(const Instruction& in, const std::string& statement, const Outcome& outcome,
              bool rehearsed, std::int64_t durationMs);
  // The line of a statement that a stop cut short: "-> STOPPED by SIGTERM: <what it left>".
  void ReportStopped(const Instruction& in, const std::string& statement, const RunStopped& stop,
                     std::int64_t durationMs);
  // The notes of the session and of the uploads, after a statement's line.
  void WriteNotes();
  Outcome If(const Call& c);
  bool Test(const Condition& condition, std::string& note);
  Outcome AllParams(const Call& c);

  // Settings, variables and the console (SettingCommands.cpp).
  Outcome SetText(std::string& field, const Call& c);
  Outcome SetNumber(long& field, const Call& c, long highest, bool zeroAllowed);
  Outcome Declare(Variables::Type type, const Call& c);
  Outcome Let(const Call& c);
  Outcome Input(const Call& c);
  Outcome Message(const Call& c);
  Outcome SetAscii(bool ascii);
  Outcome SetForceLower(bool on);
  Outcome SetForceUpper(bool on);
  Outcome SetDialogs(bool on);
  Outcome Beep();
  Outcome Title(const Call& c);
  Outcome SkipLogging();

  // Paths.
  std::string RemotePath(const std::string& path) const;
  std::filesystem::path LocalPath(const std::string& path) const;
  std::string DestinationName(std::string name) const;
  std::filesystem::path LocalDestination(const std::string& dst, const std::string& name) const;
  std::string RemoteDestination(const std::string& dst, const std::string& name);
  // How files move now; downloads of a queue's files take their names with the queue's.
  TransferMode Mode(TransferQueue* queue = nullptr);
  static bool ShouldTransfer(When when, std::int64_t sourceTime,
                             std::optional<std::int64_t> destTime);

  // The server (RemoteCommands.cpp, TransferCommands.cpp).
  Outcome Connect();
  Outcome Disconnect();
  Outcome Get(const Call& c, When when);
  Outcome GetMatches(const std::string& pattern, const std::string& dst, When when);
  Outcome Send(const Call& c, When when);
  Outcome SendMatches(const std::filesystem::path& pattern, const std::string& dst, When when);
  Outcome GetTree(const Call& c, bool onlyNew);
  Outcome SendTree(const Call& c, bool onlyNew);
  Outcome ResumeGet(const Call& c);
  Outcome ResumeSend(const Call& c);
  Outcome AppendGet(const Call& c);
  Outcome AppendSend(const Call& c);
  Outcome RemoteCd(const Call& c);
  Outcome RemoteMd(const Call& c);
  Outcome RemoteDelete(const Call& c);
  Outcome RemoteRename(const Call& c);
  Outcome RemoteExec(const Call& c);
  Outcome Chmod(const Call& c);
  Outcome DoCommand(const Call& c);
  Outcome RemoteList(const Call& c);
  // The files of the pattern's folder that match its name, links taken as what they point to;
  // names unsafe to use here are logged as failures in `tally` and left out.
  std::vector<RemoteEntry> RemoteMatches(const std::string& pattern, std::string& dir,
                                         Tally& tally);
  TransferQueue Queue(Tally& tally);

  // This machine (LocalCommands.cpp).
  Outcome LocalCd(const Call& c);
  Outcome LocalMd(const Call& c);
  Outcome LocalDelete(const Call& c);
  Outcome LocalRename(const Call& c);
  Outcome LocalCopy(const Call& c);
  Outcome LocalList(const Call& c);
  Outcome LocalExec(const Call& c, bool wait);
  Outcome WaitForFile(const Call& c);
  Outcome WaitSeconds(const Call& c, double defaultAmount, double scale);
  Outcome Dial();
  Outcome HangUp();

  const Program& m_program;
  RunLog& m_log;
  RunEvents m_noEvents;  // where events go when no one listens
  RunEvents& m_events;
  ProgressReporter m_progress;
  std::FILE* m_input;
  SessionFactory m_openSession;
  Variables m_variables;
  RunSettings m_settings;
  std::unique_ptr<RemoteSession> m_session;  // while connected
  DialUpLink m_dialUp;
  std::string m_remoteDir = "/";
  std::filesystem::path m_localDir;

  bool m_ascii = false;
  bool m_forceLower = false;
  bool m_forceUpper = false;
  bool m_dialogs = true;
  bool m_lastSuccess = true;
  bool m_anyFailed = false;
  bool m_connectFailed = false;
  bool m_rehearsal = false;
  bool m_stopped = false;
  int m_parallel = 1;
  RetryPolicy m_retry;
  KeptPartials m_keptPartials;
  std::unique_ptr<UploadWay> m_uploads = std::make_unique<UploadWay>();  // shared by threads
};
