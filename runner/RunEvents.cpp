#include "runner/RunEvents.h"

#include <nlohmann/json.hpp>

#include "runner/RunLog.h"
#include "script/ExitCodes.h"
#include "std/CodePage1252.h"
#include "std/EscapeControls.h"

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

// The stream reads every byte as Windows-1252, so a byte the code page leaves undefined would be a
// C1 code in it wherever it stands.
std::string RunEvents::Text(std::string_view text) const {
  return Cp1252ToUtf8(EscapeUndefinedCp1252(m_log.Shown(text)));
}

template <typename Json>
void RunEvents::Emit(Json& object) {
  if (m_outputs.empty()) return;
  object["time"] = LocalTimeText("%Y-%m-%dT%H:%M:%S");
  // Every text is valid UTF-8 by now; a replacement keeps a line out even if one were not.
  const std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const std::lock_guard guard(m_lock);
  for (std::FILE* out : m_outputs) {
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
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
  Emit(object);
}

void RunEvents::StatementStarted(const std::string& file, int line, std::string_view statement) {
  if (!Enabled()) return;
  json object = {{"event", "statement-start"},
                 {"file", Text(file)},
                 {"line", line},
                 {"statement", Text(statement)}};
  Emit(object);
}

void RunEvents::StatementEnded(const std::string& file, int line, std::string_view statement,
                               std::string_view outcome, std::string_view message,
                               std::int64_t durationMs) {
  if (!Enabled()) return;
  json object = {{"event", "statement-end"},     {"file", Text(file)}, {"line", line},
                 {"statement", Text(statement)}, {"outcome", outcome}, {"message", Text(message)},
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
  json object = {{"event", "prompt"}, {"variable", Text(variable)}, {"question", Text(question)}};
  Emit(object);
}

void RunEvents::Log(std::string_view line) {
  if (!Enabled()) return;
  json object = {{"event", "log"}, {"text", Text(line)}};
  Emit(object);
}

void RunEvents::Ended(int code) {
  json object = {{"event", "end"}, {"code", code}, {"name", ExitCodeName(code)}};
  Emit(object);
}
