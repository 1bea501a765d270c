#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runner/RepeatFilter.h"

class RunLog;

// The run as events, one JSON object a line, for a program that watches it (the editor's Runs
// panel, a CI system, a scheduler). Every object has "event" and "time"; its texts are what the
// log shows (passwords masked, control characters escaped), in UTF-8:
//
//   {"event":"start","version":1,"script":...,"parameters":[...],"options":{...}}
//   {"event":"statement-start","file":...,"line":N,"statement":...}
//   {"event":"statement-end","file":...,"line":N,"statement":...,"outcome":"ok"|"failed"|
//    "skipped"|"stopped","message":...,"durationMs":N}     ("stopped": a signal cut it short;
//    the message reads on from "STOPPED", as "by SIGTERM: ...")
//   {"event":"progress","local":...,"remote":...,"bytes":N,"total":N|null,"rate":N}
//   {"event":"prompt","variable":...,"question":...}
//   {"event":"log","text":...}              every other line of the log
//   {"event":"end","code":N,"name":...}
//
// Safe to use from the parallel connections' threads: each object is written whole. Repeated
// events (a loop) are collapsed as the log's lines are (RepeatFilter), compared without their
// time and duration; the count comes as a "log" event ("the last 4 events repeated 10 times").
// A start, a prompt and the end are never held back.
class RunEvents {
 public:
  static constexpr int kVersion = 1;

  explicit RunEvents(const RunLog& log);
  // Writes the events to `out` as well (standard output, a descriptor the caller named).
  void AddOutput(std::FILE* out) { m_outputs.push_back(out); }
  bool Enabled() const { return !m_outputs.empty(); }
  // Whether the events reach the open file of descriptor `fd` (standard output, say).
  bool Reaches(int fd) const;

  void Started(const std::string& script, const std::vector<std::string>& shownParameters,
               bool rehearsal, int retries, int parallel);
  void StatementStarted(const std::string& file, int line, std::string_view statement);
  void StatementEnded(const std::string& file, int line, std::string_view statement,
                      std::string_view outcome, std::string_view message, std::int64_t durationMs);
  void Progress(const std::string& local, const std::string& remote, std::uint64_t bytes,
                std::int64_t total, double rate);
  void Prompt(const std::string& variable, const std::string& question);
  void Log(std::string_view line);
  void Ended(int code);

 private:
  // A text as the log shows it, in UTF-8, read by where it comes from. Script text as written (a
  // statement, a variable's name) is Windows-1252. Every other text is taken as the system's
  // (UTF-8, as file names and parameters are) with Windows-1252 for the bytes that are not UTF-8:
  // a log line, a message or a local path may quote the script and a parameter side by side, and
  // a parameter or file name may hold any byte (Utf8OrCp1252ToUtf8).
  std::string Text(std::string_view text) const;
  std::string ScriptText(std::string_view text) const;
  // `repeatable`: the event may be left out as a repeat.
  template <typename Json>
  void Emit(Json& object, bool repeatable = true);
  void WriteLine(const std::string& line);

  const RunLog& m_log;
  std::vector<std::FILE*> m_outputs;
  std::mutex m_lock;
  RepeatFilter m_repeats;
};

// "ok", "command-failed", "script-error", "connect-failed", "usage", "stopped".
std::string ExitCodeName(int code);
