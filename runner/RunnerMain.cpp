#include "runner/RunnerMain.h"

#include <curl/curl.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "runner/RunLog.h"
#include "runner/ScriptArgs.h"
#include "script/LogName.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: Vxexec.exe SCRIPT [FILE...]\n"
    "Runs an FTP script; the files are its parameters (%%Param1%%, ..., ALLPARAMS).\n"
    "The run is logged to <script name>.History.Txt beside the script and to standard output.\n"
    "Exit status: 0 every command succeeded, 1 a command failed, 2 a script error (nothing was\n"
    "run), 3 connecting or logging in failed, 4 bad usage or an unreadable script.\n";

// The values of the password settings written out in the script, masked from the first line of
// the log on, before any statement has set them.
void AddWrittenSecrets(const std::vector<std::string>& lines, RunLog& log) {
  for (const std::string& line : lines) {
    if (const std::optional<std::string_view> value = PasswordValue(TrimControl(line))) {
      log.AddSecret(UnquoteValue(*value));
    }
  }
}

}  // namespace

int RunnerMain(const std::vector<std::string>& arguments, std::FILE* input, std::FILE* out,
               std::FILE* err) {
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  if (arguments.empty() || arguments[0].empty()) {
    std::fputs(kUsage, err);
    return kExitUsage;
  }
  std::error_code ec;
  const std::string script = fs::absolute(arguments[0], ec).lexically_normal().string();
  if (!fs::is_regular_file(script, ec)) {
    std::fprintf(err, "Vxexec.exe: the script %s cannot be read: %s\n", script.c_str(),
                 ec ? ec.message().c_str() : "no such file");
    return kExitUsage;
  }
  std::vector<std::string> parameters(arguments.begin() + 1, arguments.end());

  RunLog log(ScriptLogName(script), out);
  if (!log.OpenError().empty()) {
    std::fprintf(err, "Vxexec.exe: the log cannot be written (%s); the run goes on\n",
                 log.OpenError().c_str());
  }
  std::vector<std::string> lines;
  std::string unreadable;
  try {
    lines = ReadScriptLines(script);
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  AddWrittenSecrets(lines, log);
  log.Write("==== " + LocalTimeText("%Y-%m-%d %H:%M:%S") + "  Vxexec.exe run of " + script);
  std::string list;
  for (const std::string& p : parameters) list += (list.empty() ? "" : " | ") + p;
  log.Write("Parameters: " + (list.empty() ? std::string("(none)") : list));

  int code = kExitOk;
  try {
    if (!unreadable.empty()) throw std::runtime_error(unreadable);
    const Program program = CompileLines(lines, script);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
      Interpreter interpreter(program, parameters, log, input);
      code = interpreter.Run();
    }
    curl_global_cleanup();
  } catch (const ScriptError& e) {
    log.Write(std::string("Script error: ") + e.what());
    log.Write("Nothing was run.");
    code = kExitScriptError;
  } catch (const std::exception& e) {
    log.Write(std::string("The script cannot be read: ") + e.what());
    code = kExitUsage;
  }
  log.Write("==== exit code " + std::to_string(code) + "\n");
  return code;
}
