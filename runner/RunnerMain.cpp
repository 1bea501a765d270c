#include "runner/RunnerMain.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>

#include "runner/DesktopNotice.h"
#include "runner/HostAddress.h"
#include "runner/Interpreter.h"
#include "runner/Program.h"
#include "runner/RunEvents.h"
#include "runner/RunLog.h"
#include "runner/TargetLock.h"
#include "script/LogName.h"
#include "script/ScriptArgs.h"
#include "script/ScriptFile.h"
#include "script/StatementTable.h"
#include "std/EscapeControls.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsage[] =
    "usage: Vxexec.exe [--dry-run] [--log LOG] [--log-limit SIZE] [--retry N] [--parallel N]\n"
    "                  [--events FD] [--log-format text|json] [--upload-mode temp|direct]\n"
    "                  [--as NAME] [--folder DIR] [--notify] SCRIPT [FILE...]\n"
    "Runs an FTP script; the files are its parameters (%%Param1%%, ..., ALLPARAMS). A relative\n"
    "file that exists in the current folder is passed with its full path; other parameters pass\n"
    "as they are. Relative paths written in the script mean the script's folder.\n"
    "The run works in the script's folder and is logged to <script name>.History.Txt beside the\n"
    "script (or to LOG) and to standard output. Repeated lines (a loop) are written as a count:\n"
    "\"the last 2 lines repeated 10,000 times\".\n"
    "--log-limit SIZE bounds what one run writes to the log file (default 64M; K, M and G count\n"
    "1024s, 0 sets no bound): a line says when it is reached, and the run goes on with the\n"
    "console alone.\n"
    "HOST= may be a name or an ftp://, ftpes:// (explicit TLS), ftps:// (implicit TLS) or sftp://\n"
    "URL; certificates and SSH host keys (~/.ssh/known_hosts) are always checked.\n"
    "--dry-run rehearses: it connects, lists and evaluates conditions, and logs each transfer,\n"
    "deletion, rename, folder or local change as what it would do, changing nothing.\n"
    "--retry N tries a connection or transfer that failed for a passing reason (a refused or\n"
    "dropped connection, a timeout, 421, 425, 426) up to N times more, waiting 1, 2, 4...\n"
    "seconds (at most 60); a refused login or a missing file is never tried again. Each file\n"
    "of a tree or wildcard is tried on its own, and a binary download goes on where the failed\n"
    "one ended when the server allows it (REST). A full disk or quota (452, 552) is not\n"
    "tried again.\n"
    "--upload-mode temp (the default) sends each file of SEND, its wildcard and tree forms to\n"
    "a temporary name beside its target and renames it over the target when complete, so a\n"
    "failed or stopped upload leaves the old file whole; where the server refuses that rename\n"
    "the uploads go straight to their names, as --upload-mode direct has them from the start.\n"
    "--parallel N moves the files of GETTREE, SENDTREE and wildcard GET and SEND over up to N\n"
    "connections at once (at most 16); the log keeps the files in the same order.\n"
    "--events FD writes the run's events to the open descriptor FD, one JSON object a line:\n"
    "start, statement-start, statement-end, progress, prompt, log and end (see the README).\n"
    "--log-format json writes the same objects to standard output in place of the text lines;\n"
    "the log file keeps its text. The output of a program the script starts never reaches the\n"
    "events as it is: that of LOCAL-EXECANDWAIT comes as log lines (\"    > ...\"), that of\n"
    "LOCAL-EXEC goes to standard error.\n"
    "--notify shows the run's end as a desktop notification (the script, what its exit code\n"
    "means, the log), and a script that cannot be read the same way; a desktop without a\n"
    "notification service shows nothing. Send-To launchers and standalone programs ask for it.\n"
    "--as NAME names the run NAME in the log, the events and script messages in place of the\n"
    "SCRIPT path; --folder DIR makes DIR the folder the run works in and resolves the script's\n"
    "relative includes from, in place of the script's folder. (A standalone program hands its\n"
    "lines over through a descriptor, /proc/self/fd/N, with both.)\n"
    "--help (or -h) prints this text.\n"
    "Exit status: 0 every command succeeded, 1 a command failed, 2 a script error (nothing was\n"
    "run), 3 connecting or logging in failed, 4 bad usage or an unreadable script, 5 stopped by\n"
    "SIGINT, SIGTERM or SIGHUP (the temporary file of a transfer is removed, the old file "
    "stays).\n";

// The values of the password settings written out in the script, and the passwords of the URLs
// written in it (even one that the log's reading of a URL would end early, which HOST= then
// refuses), masked from the first line of the log on, before any statement has set them.
void AddWrittenSecrets(const std::vector<std::string>& lines, RunLog& log) {
  for (const std::string& line : lines) {
    if (const std::optional<std::string_view> value = SecretValue(TrimControl(line))) {
      log.AddSecret(UnquoteValue(*value));
    }
    if (const std::string_view password = UrlPassword(line); !password.empty()) {
      log.AddSecret(std::string(password));
      log.AddSecret(DecodeUrlPart(password));
    }
  }
}

// The parameters as the log shows them; those that feed a password show as asterisks.
std::vector<std::string> ShownParameters(const std::vector<std::string>& parameters,
                                         const std::set<std::string>& secretNames) {
  const bool allSecret = secretNames.contains("ALLPAR") || secretNames.contains("NAMEPAR");
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const bool secret = allSecret || secretNames.contains("PARAM" + std::to_string(i + 1));
    shown.push_back(secret ? std::string("********") : parameters[i]);
  }
  return shown;
}

// The header's list of parameters.
std::string ParameterList(const std::vector<std::string>& shown) {
  std::string list;
  for (const std::string& p : shown) list += (list.empty() ? "" : " | ") + p;
  return list.empty() ? std::string("(none)") : list;
}

// The stream of an open descriptor named by --events; null, with the reason told, otherwise.
std::FILE* EventStream(const std::string& value, std::FILE* err) {
  char* end = nullptr;
  const long fd = std::strtol(value.c_str(), &end, 10);
  if (*end != '\0' || fd < 0 || fd > 1'000'000 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
    std::fprintf(err, "Vxexec.exe: --events takes an open file descriptor, not %s\n",
                 EscapeControls(value).c_str());
    return nullptr;
  }
  const int own = fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 3);
  // The descriptor the caller gave is the runner's alone too: no program the script starts
  // inherits it.
  if (fd > STDERR_FILENO) fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  std::FILE* stream = own >= 0 ? fdopen(own, "w") : nullptr;
  if (stream == nullptr) std::fprintf(err, "Vxexec.exe: --events %ld cannot be written\n", fd);
  return stream;
}

// An option's whole number from `lowest` to `highest`; nothing, with the reason told, otherwise.
std::optional<int> CountOption(const std::string& value, long lowest, long highest,
                               const std::string& option, std::FILE* err) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (*end != '\0' || n < lowest || n > highest) {
    std::fprintf(err, "Vxexec.exe: %s takes a number from %ld to %ld, not %s\n", option.c_str(),
                 lowest, highest, EscapeControls(value).c_str());
    return std::nullopt;
  }
  return static_cast<int>(n);
}

// `argument` made absolute when it is a relative path that names an existing file or folder (or
// link) in the current folder; as it is otherwise.
std::string CallersFile(const std::string& argument) {
  if (argument.empty() || argument.front() == '/') return argument;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(argument, ec))) return argument;
  const fs::path absolute = fs::absolute(argument, ec);
  return ec ? argument : absolute.lexically_normal().string();
}

// A size in bytes, with K, M or G for 1024, 1024² or 1024³; nothing, with the reason told,
// otherwise.
std::optional<std::uint64_t> SizeOption(const std::string& value, const std::string& option,
                                        std::FILE* err) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(value.c_str(), &end, 10);
  std::uint64_t unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1ull << 10;
  if (*end == 'M' || *end == 'm') unit = 1ull << 20;
  if (*end == 'G' || *end == 'g') unit = 1ull << 30;
  if (unit != 1) ++end;
  constexpr std::uint64_t kLargest = 1ull << 50;
  if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *end != '\0' ||
      errno == ERANGE || n > kLargest / unit) {
    std::fprintf(err, "Vxexec.exe: %s takes a size such as 64M, 500K or 0, not %s\n",
                 option.c_str(), EscapeControls(value).c_str());
    return std::nullopt;
  }
  return n * unit;
}

std::string FileName(const std::string& path) { return fs::path(path).filename().string(); }

void NotifyUnreadable(const std::string& script, const std::string& why) {
  ShowDesktopNotice(FileName(script) + ": not run",
                    "The script " + script + " cannot be read: " + why +
                        ".\nIf it was renamed or moved, add it to the Send-To menu again (or "
                        "build its program again) from the editor.");
}

void NotifyEnd(const std::string& script, int code, const std::string& logPath) {
  ShowDesktopNotice(FileName(script) + (code == kExitOk ? ": done" : ": failed"),
                    std::string(ExitCodeText(code)) + " (exit code " + std::to_string(code) +
                        ").\nLog: " + EscapeControls(logPath));
}

}  // namespace

int RunnerMain(const std::vector<std::string>& arguments, std::FILE* input, std::FILE* out,
               std::FILE* err) {
  if (!arguments.empty() && (arguments[0] == "--help" || arguments[0] == "-h")) {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  std::size_t first = 0;  // the script's place among the arguments
  std::string logPath;
  int retries = 0;
  int parallel = 1;
  bool rehearsal = false;
  std::string eventsFd;
  bool jsonConsole = false;
  std::string shownAs;
  std::string folder;
  bool notify = false;
  std::uint64_t logLimit = RunLog::kDefaultLimit;
  UploadMode uploadMode = UploadMode::Temporary;
  // Options come first, each with its value.
  while (first < arguments.size() && arguments[first].starts_with("--")) {
    const std::string& option = arguments[first];
    if (option == "--") {
      ++first;
      break;
    }
    if (option == "--dry-run" || option == "--notify") {
      (option == "--notify" ? notify : rehearsal) = true;
      ++first;
      continue;
    }
    const bool known = option == "--log" || option == "--retry" || option == "--parallel" ||
                       option == "--events" || option == "--log-format" || option == "--as" ||
                       option == "--folder" || option == "--log-limit" || option == "--upload-mode";
    if (!known || first + 1 >= arguments.size() || arguments[first + 1].empty()) {
      std::fputs(kUsage, err);
      return kExitUsage;
    }
    const std::string& value = arguments[first + 1];
    if (option == "--log") {
      logPath = value;
    } else if (option == "--as") {
      shownAs = value;
    } else if (option == "--folder") {
      folder = value;
    } else if (option == "--events") {
      eventsFd = value;
    } else if (option == "--log-limit") {
      const std::optional<std::uint64_t> size = SizeOption(value, option, err);
      if (!size) return kExitUsage;
      logLimit = *size;
    } else if (option == "--log-format") {
      if (value != "text" && value != "json") {
        std::fprintf(err, "Vxexec.exe: --log-format takes text or json, not %s\n",
                     EscapeControls(value).c_str());
        return kExitUsage;
      }
      jsonConsole = value == "json";
    } else if (option == "--upload-mode") {
      const std::optional<UploadMode> mode = ParseUploadMode(value);
      if (!mode) {
        std::fprintf(err, "Vxexec.exe: --upload-mode takes temp or direct, not %s\n",
                     EscapeControls(value).c_str());
        return kExitUsage;
      }
      uploadMode = *mode;
    } else {
      const bool isParallel = option == "--parallel";
      const std::optional<int> n =
          CountOption(value, isParallel ? 1 : 0, isParallel ? 16 : 100, option, err);
      if (!n) return kExitUsage;
      (isParallel ? parallel : retries) = *n;
    }
    first += 2;
  }
  if (arguments.size() <= first || arguments[first].empty()) {
    std::fputs(kUsage, err);
    return kExitUsage;
  }
  std::error_code ec;
  const std::string script = fs::absolute(arguments[first], ec).lexically_normal().string();
  const std::string named = EscapeControls(shownAs.empty() ? script : shownAs);
  if (fs::is_directory(script, ec)) {
    std::fprintf(err, "Vxexec.exe: %s is a folder, not a script\n", named.c_str());
    if (notify) NotifyUnreadable(named, "it is a folder, not a script");
    return kExitUsage;
  }
  // A FIFO or a device is refused as an include is, in the same words: it could be endless, or
  // never answer.
  if (fs::exists(script, ec) && !fs::is_regular_file(script, ec)) {
    std::fprintf(err, "Vxexec.exe: %s %s\n", named.c_str(), kNotARegularFile);
    if (notify) NotifyUnreadable(named, std::string("it ") + kNotARegularFile);
    return kExitUsage;
  }
  if (!fs::is_regular_file(script, ec)) {
    const std::string why = ec ? ec.message() : "no such file";
    std::fprintf(err,
                 "Vxexec.exe: the script %s cannot be read: %s. If it was renamed or moved, add "
                 "it to the Send-To menu again (or build its program again) from the editor.\n",
                 named.c_str(), why.c_str());
    if (notify) NotifyUnreadable(named, why);
    return kExitUsage;
  }
  std::vector<std::string> parameters(arguments.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                                      arguments.end());
  // A file argument means the caller's folder, as for any command-line tool: one that names an
  // existing file or folder there is made absolute before the run moves. Every run then works in
  // the script's folder, whoever starts it: relative paths in a script mean the same from the
  // editor, a file manager or cron.
  for (std::string& parameter : parameters) parameter = CallersFile(parameter);
  if (!folder.empty()) {
    folder = fs::absolute(folder, ec).lexically_normal().string();
    if (!fs::is_directory(folder, ec)) {
      std::fprintf(err, "Vxexec.exe: --folder %s is no folder\n", EscapeControls(folder).c_str());
      return kExitUsage;
    }
  }
  if (folder.empty()) folder = fs::path(script).parent_path().string();
  fs::current_path(folder, ec);
  // The name the run goes by: the script's path, or what the caller named it.
  const std::string name = shownAs.empty() ? script : shownAs;

  std::FILE* events = nullptr;
  if (!eventsFd.empty() && (events = EventStream(eventsFd, err)) == nullptr) return kExitUsage;
  const std::string logFile = logPath.empty() ? ScriptLogName(name) : logPath;
  RunLog log(logFile, out);
  log.SetLimit(logLimit);
  RunEvents stream(log);
  if (events != nullptr) stream.AddOutput(events);
  if (jsonConsole) {
    stream.AddOutput(out);
    log.SetConsoleText(false);
  }
  log.SetEvents(&stream);
  if (!log.OpenError().empty()) {
    std::fprintf(err, "Vxexec.exe: the log cannot be written (%s); the run goes on\n",
                 log.OpenError().c_str());
  }
  // The whole script is read and checked before the header, so that the header can mask the
  // parameters that feed a password.
  std::vector<std::string> lines;
  std::optional<Program> program;
  std::string unreadable;
  std::optional<ScriptError> refused;
  try {
    lines = ReadScriptLines(script);
    program = CompileLines(lines, name, folder);
  } catch (const ScriptError& e) {
    refused = e;
  } catch (const std::exception& e) {
    unreadable = e.what();
  }
  AddWrittenSecrets(lines, log);
  const std::vector<std::string> shown =
      ShownParameters(parameters, program ? program->secretNames : std::set<std::string>{});
  stream.Started(name, shown, rehearsal, retries, parallel);
  log.Write("==== " + LocalTimeText("%Y-%m-%d %H:%M:%S") + "  Vxexec.exe " +
            (rehearsal ? "rehearsal (nothing is changed) of " : "run of ") + name);
  log.Write("Parameters: " + ParameterList(shown));

  int code = kExitOk;
  if (refused) {
    log.Write(std::string("Script error: ") + refused->what());
    log.Write("Nothing was run.");
    code = kExitScriptError;
  } else if (!program) {
    log.Write("The script cannot be read: " + unreadable);
    code = kExitUsage;
  } else {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    SetLockHolderScript(name);  // a run that waits for a file this run writes is told so
    {
      Interpreter interpreter(*program, parameters, log, input, {}, &stream,
                              isatty(STDERR_FILENO) != 0);
      interpreter.SetRetries(retries);
      interpreter.SetRehearsal(rehearsal);
      interpreter.SetParallel(parallel);
      interpreter.SetUploadMode(uploadMode);
      code = interpreter.Run();
    }
    curl_global_cleanup();
  }
  log.WriteEnd("==== exit code " + std::to_string(code));
  log.WriteEnd("");
  stream.Ended(code);
  if (events != nullptr) std::fclose(events);
  if (notify) NotifyEnd(EscapeControls(name), code, logFile);
  return code;
}
