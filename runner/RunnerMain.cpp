#include "runner/RunnerMain.h"

#include <curl/curl.h>

#include <ctime>
#include <filesystem>

#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "runner/RunLog.h"
#include "runner/ScriptArgs.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: Vxexec.exe SCRIPT [FILE...]\n"
    "Runs an FTP script; the files are its parameters (%%Param1%%, ..., ALLPARAMS).\n"
    "The run is logged to <script name>.History.Txt beside the script and to standard output.\n"
    "Exit status: 0 every command succeeded, 1 a command failed, 2 a script error (nothing was\n"
    "run), 3 connecting or logging in failed, 4 bad usage or an unreadable script.\n";

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

// The values of the password settings that are written out in the script, so that not even a
// script error's line can show one.
void AddWrittenSecrets(const std::string& script, RunLog& log) {
  try {
    std::vector<std::string> lines = SplitScriptBytes(ReadFileBytes(script));
    UnscrambleMarkedLines(lines);
    for (const std::string& line : lines) {
      const std::string masked = MaskedStatement(TrimText(line));
      if (masked == TrimText(line)) continue;
      std::string value(TrimText(TrimText(line).substr(masked.size() - 8)));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      log.AddSecret(value);
    }
  } catch (const std::exception&) {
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

  RunLog log(LogPathOf(script), out);
  if (!log.OpenError().empty()) {
    std::fprintf(err, "Vxexec.exe: the log cannot be written (%s); the run goes on\n",
                 log.OpenError().c_str());
  }
  AddWrittenSecrets(script, log);
  log.Write("==== " + Now() + "  Vxexec.exe run of " + script);
  std::string list;
  for (const std::string& p : parameters) list += (list.empty() ? "" : " | ") + p;
  log.Write("Parameters: " + (list.empty() ? std::string("(none)") : list));

  int code = kExitOk;
  try {
    const Program program = LoadProgram(script);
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
