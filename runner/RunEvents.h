#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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
// Safe to use from the parallel connections' threads: each object is written whole.
class RunEvents {
 public:
  static constexpr int kVersion = 1;

  explicit RunEvents(const RunLog& log) : m_log(log) {}
  // Writes the events to `out` as well (standard output, a descriptor the caller named).
  void AddOutput(std::FILE* out) { m_outputs.push_back(out); }
  bool Enabled() const { return !m_outputs.empty(); }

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
  // A text as the log shows it, in UTF-8.
  std::string Text(std::string_view text) const;
  template <typename Json>
  void Emit(Json& object);

  const RunLog& m_log;
  std::vector<std::FILE*> m_outputs;
  std::mutex m_lock;
};

// "ok", "command-failed", "script-error", "connect-failed", "usage", "stopped".
std::string ExitCodeName(int code);
