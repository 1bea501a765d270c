#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/DialUp.h"
#include "runner/FtpConnection.h"
#include "runner/Program.h"
#include "runner/StatementTable.h"
#include "runner/Tally.h"

class RunLog;

// The deepest a tree transfer goes, in folders below the one it names.
inline constexpr std::size_t kMaxTreeDepth = 64;

// The longest wait a script may ask for (WAITSECONDS, SLEEP, WAITFORFILE): one day.
inline constexpr double kMaxWaitSeconds = 86400;

// What a statement did: nothing to report, or why it failed.
struct Outcome {
  bool ok = true;
  std::string detail;      // a note for the log; for a failure, the reason
  bool transient = false;  // a failure that trying again may mend (FtpError::Transient)
  static Outcome Ok(std::string note = {}) { return {true, std::move(note), false}; }
  static Outcome Fail(std::string why, bool transient = false) {
    return {false, std::move(why), transient};
  }
};

// Runs a checked program from its first statement. Every executed statement gets one log line
// with its outcome. A failing command does not stop the run; it clears "success" for the next
// IF and is reported in the exit code.
class Interpreter {
 public:
  Interpreter(const Program& program, std::vector<std::string> parameters, RunLog& log,
              std::FILE* input = stdin);
  // How often a statement that failed for a transient reason is tried again, waiting 1, 2, 4...
  // seconds (at most 60) before each try.
  void SetRetries(int retries) { m_retries = retries; }
  // A rehearsal: every statement that would change something on either side (or wait) is only
  // logged as what it would do; connecting, listing, conditions and variables run as they do.
  void SetRehearsal(bool rehearsal) { m_rehearsal = rehearsal; }
  // How many connections a tree transfer may use at once (1 to 16).
  void SetParallel(int connections) { m_parallel = connections; }
  // kExitOk when every command succeeded, kExitCommandFailed when one failed,
  // kExitConnectFailed when connecting or logging in failed.
  int Run();

 private:
  enum class VarType { Text, Whole, Real };
  struct Variable {
    VarType type = VarType::Text;
    std::string text;
    double number = 0;
  };
  // When a file is transferred, judged by the destination's copy.
  enum class When { Always, DestMissingOrOlder, DestMissing, DestNewer };

  // The statement table runs each keyword's member below.
  friend std::span<const Statement> Statements();

  Outcome Execute(const Instruction& in, std::size_t& next);
  // In a rehearsal, what a changing statement would do; nothing for the others.
  std::optional<Outcome> Rehearse(const Instruction& in);
  // Execute, with every exception of a statement as its failure.
  Outcome ExecuteCaught(const Instruction& in, std::size_t& next);
  void Report(const Instruction& in, const Outcome& outcome);
  Outcome If(const Instruction& in, std::size_t& next);
  Outcome SetAscii(bool ascii);
  Outcome SetForceLower(bool on);
  Outcome SetForceUpper(bool on);
  Outcome DoCommand(const std::string& arguments);
  Outcome Message(const std::string& arguments);

  // Text and names.
  std::string Expand(std::string_view text) const;
  std::vector<std::string> Arguments(const std::string& text) const;
  std::optional<std::string> Lookup(std::string_view name) const;
  std::string SettingValue(const std::string& arguments) const;
  Outcome Setting(std::string_view keyword, const std::string& arguments);
  Outcome Declare(VarType type, const std::string& arguments);
  Outcome Let(const std::string& arguments);
  Outcome Input(const std::string& arguments);
  Outcome Assign(const std::string& name, const std::string& value);
  bool IsSecret(std::string_view upperName) const;
  bool Test(const Condition& condition, std::string& note);
  Outcome AllParams(const Instruction& in);

  // Paths.
  std::string RemotePath(const std::string& path) const;
  std::filesystem::path LocalPath(const std::string& path) const;
  std::string DestinationName(std::string name) const;
  Outcome NeedConnection() const;

  // The server.
  Outcome Connect();
  Outcome Disconnect();
  Outcome Get(const std::string& arguments, When when);
  Outcome Send(const std::string& arguments, When when);
  Outcome GetTree(const std::string& arguments, bool onlyNew);
  Outcome SendTree(const std::string& arguments, bool onlyNew);
  Outcome ResumeGet(const std::string& arguments);
  Outcome ResumeSend(const std::string& arguments);
  Outcome AppendGet(const std::string& arguments);
  Outcome AppendSend(const std::string& arguments);
  Outcome RemoteCd(const std::string& arguments);
  Outcome RemoteSimple(const char* verb, const std::string& arguments, bool isPath);
  Outcome RemoteDelete(const std::string& arguments);
  Outcome RemoteRename(const std::string& arguments);
  Outcome Chmod(const std::string& arguments);
  Outcome RemoteList(const std::string& arguments);
  // Moves one file over `connection` (the run's own, or a parallel worker's).
  //
  // A download goes to a temporary file beside `local`, which is renamed over `local` when
  // complete: when its size differs from `announcedSize` (when that is known, -1 otherwise), it
  // throws and the old file stays whole. After a transient failure, when retries are allowed,
  // the temporary file is kept, and the next attempt continues it where it ended (REST), or
  // starts over where the server cannot. Returns the offset it continued at, 0 for a new start.
  std::int64_t DownloadFile(FtpConnection& connection, const std::string& remote,
                            const std::filesystem::path& local, std::int64_t mtime,
                            std::int64_t announcedSize);
  void UploadFile(FtpConnection& connection, const std::filesystem::path& local,
                  const std::string& remote);
  // The kept temporary file of a download to `local` from `remote`, taken out of the keeping.
  std::optional<std::filesystem::path> TakeKeptPartial(const std::filesystem::path& local,
                                                       const std::string& remote);
  // Removes the temporary files still kept (when a statement is over).
  void DropKeptPartials();
  static bool ShouldTransfer(When when, std::int64_t sourceTime,
                             std::optional<std::int64_t> destTime);
  // The files of the pattern's folder that match its name; names unsafe to use here are logged
  // as failures in `tally` and left out.
  std::vector<RemoteEntry> RemoteMatches(const std::string& pattern, std::string& dir,
                                         Tally& tally);

  // The wait before the attempt after `attempt` (from 1): 1, 2, 4... seconds, at most 60.
  static int RetryWait(int attempt);
  // The log line of a failed attempt of `where` that is tried again.
  std::string AttemptNote(const std::string& where, int attempt, const std::string& why,
                          int wait) const;
  // Runs one file's work, and again after a transient failure while the retries last; each
  // failed attempt that is tried again is passed to `note`.
  void WithRetries(const std::string& what, const std::function<void()>& work,
                   const std::function<void(const std::string&)>& note) const;

  // One file's move, done at once or, with parallel connections, after the walk.
  struct FileJob {
    std::string what;
    std::function<void(FtpConnection&)> work;
  };
  // A transfer of many files (a tree, a wildcard) under way: its files, and the folders above
  // the current one.
  struct TreeWalk {
    Tally tally;
    std::vector<std::string> ancestors;  // remote listings' fingerprints, or local folder ids
    std::vector<FileJob> jobs;           // with parallel connections: the files to move
  };
  // Moves a file now, or keeps it for the parallel connections.
  void Move(TreeWalk& walk, std::string what, std::function<void(FtpConnection&)> work);
  // Moves the kept files over up to m_parallel connections, logging them in the walk's order.
  void MoveInParallel(TreeWalk& walk);
  std::filesystem::path LocalDestination(const std::string& dst, const std::string& name) const;
  std::string RemoteDestination(const std::string& dst, const std::string& name);
  void WalkRemote(const std::string& dir, const std::filesystem::path& local,
                  const std::string& pattern, bool onlyNew, TreeWalk& walk);
  void WalkLocal(const std::filesystem::path& dir, const std::string& remote,
                 const std::string& pattern, bool onlyNew, TreeWalk& walk);

  // This machine.
  Outcome LocalCd(const std::string& arguments);
  Outcome LocalMd(const std::string& arguments);
  Outcome LocalDelete(const std::string& arguments);
  Outcome LocalRename(const std::string& arguments);
  Outcome LocalCopy(const std::string& arguments);
  Outcome LocalList(const std::string& arguments);
  Outcome LocalExec(const std::string& arguments, bool wait);
  Outcome WaitForFile(const std::string& arguments);
  Outcome WaitSeconds(const std::string& arguments, double defaultSeconds, double scale);
  Outcome Dial();
  Outcome HangUp();
  Outcome ConsoleOnly(std::string_view keyword, const std::string& arguments);

  const Program& m_program;
  std::vector<std::string> m_parameters;
  RunLog& m_log;
  std::FILE* m_input;

  FtpSettings m_ftp;
  std::string m_serverType;
  std::string m_dialEntry;
  std::string m_dialUser;
  std::string m_dialPassword;
  FtpConnection m_connection;
  DialUpLink m_dialUp;
  std::string m_remoteDir = "/";
  std::filesystem::path m_localDir;
  std::map<std::string, Variable> m_variables;  // by upper-case name
  std::optional<std::string> m_allPar;
  std::optional<std::string> m_namePar;

  bool m_ascii = false;
  bool m_forceLower = false;
  bool m_forceUpper = false;
  bool m_dialogs = true;
  bool m_lastSuccess = true;
  bool m_anyFailed = false;
  bool m_connectFailed = false;
  int m_retries = 0;
  bool m_rehearsal = false;
  int m_parallel = 1;
  // Temporary files of downloads that failed for a transient reason, by local path.
  struct KeptPartial {
    std::filesystem::path file;
    std::string remote;
  };
  std::mutex m_partialsLock;
  std::map<std::filesystem::path, KeptPartial> m_keptPartials;
};
