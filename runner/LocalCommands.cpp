// The statements that work on this machine: local files, programs, waiting and dial-up.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "runner/ChildProgram.h"
#include "runner/Interpreter.h"
#include "runner/RunLog.h"
#include "runner/StopSignal.h"
#include "runner/Wildcard.h"
#include "std/TrimControl.h"

namespace fs = std::filesystem;

namespace {

// The files of a folder whose names match a pattern.
std::vector<fs::path> LocalMatches(const fs::path& pattern) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(pattern.parent_path(), ec)) {
    if (e.is_regular_file() &&
        MatchesWildcard(pattern.filename().string(), e.path().filename().string())) {
      out.push_back(e.path());
    }
  }
  return out;
}

// An amount of time as the log shows it: "2.5", "86400".
std::string FormatAmount(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

Outcome Interpreter::LocalCd(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path dir = LocalPath(args[0]);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return Outcome::Fail("no local folder " + dir.string());
  m_localDir = dir;
  return Outcome::Ok("in " + dir.string());
}

Outcome Interpreter::LocalMd(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path dir = LocalPath(args[0]);
  fs::create_directories(dir);
  return Outcome::Ok();
}

Outcome Interpreter::LocalDelete(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path path = LocalPath(args[0]);
  if (HasWildcard(path.filename().string())) {
    const std::vector<fs::path> files = LocalMatches(path);
    for (const fs::path& f : files) fs::remove(f);
    return Outcome::Ok(std::to_string(files.size()) + " file(s) deleted");
  }
  std::error_code ec;
  if (fs::is_directory(path, ec)) return Outcome::Fail(path.string() + " is a folder");
  if (!fs::remove(path, ec)) {
    return Outcome::Fail(ec ? ec.message() : "the local file " + path.string() + " does not exist");
  }
  return Outcome::Ok();
}

Outcome Interpreter::LocalRename(const Call& c) {
  const std::vector<std::string>& args = c.args;
  fs::rename(LocalPath(args[0]), LocalPath(args[1]));
  return Outcome::Ok();
}

Outcome Interpreter::LocalCopy(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path source = LocalPath(args[0]);
  fs::path target = LocalPath(args[1]);
  std::error_code ec;
  if (fs::is_directory(target, ec)) target /= source.filename();
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  return Outcome::Ok("copied to " + target.string());
}

Outcome Interpreter::LocalList(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path dir = args.empty() ? m_localDir : LocalPath(args[0]);
  std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), {});
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& e : entries) {
    std::error_code ec;
    const bool folder = e.is_directory(ec);
    m_log.Write("    " + std::string(folder ? "<dir> " : "      ") + e.path().filename().string() +
                (folder ? "" : "  " + std::to_string(e.file_size(ec)) + " bytes"));
  }
  return Outcome::Ok(std::to_string(entries.size()) + " entries in " + dir.string());
}

Outcome Interpreter::LocalExec(const Call& c, bool wait) {
  std::vector<std::string> args = c.args;
  if (args[0].empty()) return Outcome::Fail("the program is missing");
  // A program named with a folder is found from the local folder; a bare name on the PATH.
  if (args[0].find('/') != std::string::npos) args[0] = LocalPath(args[0]).string();
  // Only the runner writes events: a program's output never reaches a descriptor that carries
  // them as it is. The output of one the run waits for comes into the log as its lines; one left
  // running writes to standard error instead, or nowhere when that carries events too.
  using Stream = ChildProgram::Stream;
  const bool outCarriesEvents = m_events.Reaches(STDOUT_FILENO);
  const bool errCarriesEvents = m_events.Reaches(STDERR_FILENO);
  Stream out = Stream::Inherited;
  Stream err = Stream::Inherited;
  if (wait) {
    if (outCarriesEvents) out = Stream::Captured;
    if (errCarriesEvents) err = Stream::Captured;
  } else {
    if (outCarriesEvents) out = errCarriesEvents ? Stream::Discarded : Stream::ToError;
    if (errCarriesEvents) err = Stream::Discarded;
  }
  std::optional<ChildProgram> child;
  try {
    child.emplace(std::move(args), m_localDir.string(), out, err, wait);
  } catch (const std::runtime_error& e) {
    return Outcome::Fail(e.what());
  }
  if (!wait) return Outcome::Ok("started, process " + std::to_string(child->Pid()));
  const int status =
      child->Wait([this](std::string_view line) { m_log.Write("    > " + std::string(line)); });
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Outcome::Ok("ended with status 0");
  if (WIFEXITED(status)) {
    return Outcome::Fail("ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  return Outcome::Fail("ended by signal " + std::to_string(WTERMSIG(status)));
}

namespace {

// A waiting time from a script: a finite number from 0 to the bound, in the unit the statement
// counts in. Nothing (and `why` says what is wrong) otherwise.
std::optional<double> WaitingTime(const std::string& text, double bound, std::string& why) {
  double value = 0;
  try {
    std::size_t used = 0;
    value = std::stod(text, &used);
    if (TrimControl(std::string_view(text).substr(used)).size() > 0)
      throw std::invalid_argument("");
  } catch (const std::exception&) {
    why = "\"" + text + "\" is not a number";
    return std::nullopt;
  }
  if (!std::isfinite(value) || value < 0 || value > bound) {
    why = "\"" + text + "\" is not a time from 0 to " + FormatAmount(bound);
    return std::nullopt;
  }
  return value;
}

}  // namespace

Outcome Interpreter::WaitForFile(const Call& c) {
  const std::vector<std::string>& args = c.args;
  const fs::path path = LocalPath(args[0]);
  double seconds = static_cast<double>(m_settings.timeoutSeconds);
  if (args.size() > 1) {
    std::string why;
    const std::optional<double> given = WaitingTime(args[1], kMaxWaitSeconds, why);
    if (!given) return Outcome::Fail(why);
    seconds = *given;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  for (;;) {
    std::error_code ec;
    if (fs::exists(path, ec)) return Outcome::Ok();
    if (std::chrono::steady_clock::now() >= deadline) break;
    SleepUnlessStopped(std::chrono::milliseconds(200));
  }
  return Outcome::Fail(path.string() + " did not appear within " + FormatAmount(seconds) +
                       " seconds");
}

Outcome Interpreter::WaitSeconds(const Call& c, double defaultAmount, double scale) {
  const std::vector<std::string>& args = c.args;
  double amount = defaultAmount;
  if (!args.empty()) {
    std::string why;
    const std::optional<double> given = WaitingTime(args[0], kMaxWaitSeconds / scale, why);
    if (!given) return Outcome::Fail(why);
    amount = *given;
  }
  SleepUnlessStopped(std::chrono::milliseconds(static_cast<long long>(amount * scale * 1000)));
  return Outcome::Ok();
}

Outcome Interpreter::Dial() {
  if (IsOnline()) return Outcome::Ok("already online");
  if (m_settings.dialEntry.empty())
    return Outcome::Fail("offline, and no DIALENTRY= names a peer to dial");
  const std::string why =
      m_dialUp.Dial(m_settings.dialEntry, m_settings.dialUser, m_settings.dialPassword,
                    static_cast<int>(m_settings.timeoutSeconds));
  if (!why.empty()) return Outcome::Fail(why);
  return Outcome::Ok("online through " + m_settings.dialEntry);
}

Outcome Interpreter::HangUp() {
  if (!m_dialUp.HangUp()) return Outcome::Ok("DIAL started no link, so none was ended");
  return Outcome::Ok("the dial-up link is ended");
}
