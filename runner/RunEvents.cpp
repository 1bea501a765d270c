#include "runner/RunEvents.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "runner/RunLog.h"
#include "script/ExitCodes.h"
#include "std/CodePage1252.h"
#include "std/EscapeControls.h"
#include "std/Utf8Text.h"

using nlohmann::json;

std::string ExitCodeName(int code) {
  switch (code) {
    case kExitOk:
      return "ok";
    case kExitCommandFailed:
      return "command-failed";
    case kExitScriptError:
      return "script-error";
    case kExitConnectFailed:
      return "connect-failed";
    case kExitUsage:
      return "usage";
    case kExitStopped:
      return "stopped";
    default:
      return "unknown";
  }
}

// Texts other than the script's: well-formed UTF-8 stays, other bytes are read as Windows-1252;
// a byte the code page leaves undefined would be a C1 code wherever it stands, so it is escaped.
std::string RunEvents::Text(std::string_view text) const {
  return Utf8OrCp1252ToUtf8(EscapeUndefinedCp1252(m_log.Shown(text)));
}

std::string RunEvents::ScriptText(std::string_view text) const {
  return Cp1252ToUtf8(EscapeUndefinedCp1252(m_log.Shown(text)));
}

RunEvents::RunEvents(const RunLog& log)
    : m_log(log),
      m_repeats([this](const std::string& line) { WriteLine(line); },
                [this](const RepeatNote& note) {
                  const json object = {{"event", "log"},
                                       {"text", RepeatText(note, "event", "events")},
                                       {"time", LocalTimeText("%Y-%m-%dT%H:%M:%S")}};
                  WriteLine(object.dump() + "\n");
                }) {}

bool RunEvents::Reaches(int fd) const {
  struct stat target {};
  if (::fstat(fd, &target) != 0) return false;
  for (std::FILE* out : m_outputs) {
    const int own = fileno(out);
    struct stat st {};
    if (own == fd ||
        (::fstat(own, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)) {
      return true;
    }
  }
  return false;
}

void RunEvents::WriteLine(const std::string& line) {
  for (std::FILE* out : m_outputs) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
  }
}

template <typename Json>
void RunEvents::Emit(Json& object, bool repeatable) {
  if (m_outputs.empty()) return;
  // Two events are the same when they differ only in their time and how long they took.
  Json same = object;
  same.erase("durationMs");
  if (const auto text = same.find("text"); text != same.end() && text->is_string()) {
    *text = std::string(WithoutClock(text->template get<std::string>()));
  }
  std::string key = same.dump(-1, ' ', false, json::error_handler_t::replace);
  object["time"] = LocalTimeText("%Y-%m-%dT%H:%M:%S");
  // Every text is valid UTF-8 by now; a replacement keeps a line out even if one were not.
  std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const std::lock_guard guard(m_lock);
  if (repeatable) {
    m_repeats.Offer(std::move(key), std::move(line));
  } else {
    m_repeats.Break();
    WriteLine(line);
  }
}

void RunEvents::Started(const std::string& script, const std::vector<std::string>& shownParameters,
                        bool rehearsal, int retries, int parallel) {
  json parameters = json::array();
  for (const std::string& p : shownParameters) parameters.push_back(Text(p));
  json object = {{"event", "start"},
                 {"version", kVersion},
                 {"script", Text(script)},
                 {"parameters", parameters},
                 {"options", {{"dryRun", rehearsal}, {"retry", retries}, {"parallel", parallel}}}};
  Emit(object, false);
}

void RunEvents::StatementStarted(const std::string& file, int line, std::string_view statement) {
  if (!Enabled()) return;
  json object = {{"event", "statement-start"},
                 {"file", Text(file)},
                 {"line", line},
                 {"statement", ScriptText(statement)}};
  Emit(object);
}

void RunEvents::StatementEnded(const std::string& file, int line, std::string_view statement,
                               std::string_view outcome, std::string_view message,
                               std::int64_t durationMs) {
  if (!Enabled()) return;
  json object = {{"event", "statement-end"},
                 {"file", Text(file)},
                 {"line", line},
                 {"statement", ScriptText(statement)},
                 {"outcome", outcome},
                 {"message", Text(message)},
                 {"durationMs", durationMs}};
  Emit(object);
}

void RunEvents::Progress(const std::string& local, const std::string& remote, std::uint64_t bytes,
                         std::int64_t total, double rate) {
  if (!Enabled()) return;
  json object = {{"event", "progress"},
                 {"local", Text(local)},
                 {"remote", Text(remote)},
                 {"bytes", bytes},
                 {"total", total >= 0 ? json(total) : json(nullptr)},
                 {"rate", static_cast<std::uint64_t>(rate)}};
  Emit(object);
}

void RunEvents::Prompt(const std::string& variable, const std::string& question) {
  if (!Enabled()) return;
  json object = {
      {"event", "prompt"}, {"variable", ScriptText(variable)}, {"question", Text(question)}};
  Emit(object, false);
}

void RunEvents::Log(std::string_view line) {
  if (!Enabled()) return;
  json object = {{"event", "log"}, {"text", Text(line)}};
  Emit(object);
}

void RunEvents::Ended(int code) {
  json object = {{"event", "end"}, {"code", code}, {"name", ExitCodeName(code)}};
  Emit(object, false);
}
