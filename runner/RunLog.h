#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/RepeatFilter.h"

class RunEvents;

// The run's record: appended to the log file beside the script and written to standard output.
// Every line passes through the list of secrets first, so a password value never reaches either,
// and its control characters are escaped, so that a name or reply from a server cannot act on the
// terminal. Repeated lines (a loop) are collapsed into a count (RepeatFilter), comparing lines
// without the time they start with, and the run writes at most a bound of bytes to the file.
class RunLog {
 public:
  static constexpr std::size_t kShortestMaskedSecret = 4;
  static constexpr std::uint64_t kDefaultLimit = 64ull << 20;

  // Opens `path` for appending; when it cannot be opened the run goes on with the console alone,
  // and OpenError() says why.
  explicit RunLog(const std::string& path, std::FILE* console = stdout);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  const std::string& OpenError() const { return m_openError; }
  // Values that are replaced by "********" wherever they appear. Values shorter than
  // kShortestMaskedSecret are left out: masking every "p" would make the log unreadable, and the
  // password settings themselves are always shown masked (MaskedStatement).
  void AddSecret(std::string value);
  std::string Mask(std::string_view text) const;
  // A text as the log shows it: URL passwords and secrets masked, control characters escaped.
  std::string Shown(std::string_view text) const;
  // Writes a line to the log file and the console, and as a "log" event.
  void Write(std::string_view line);
  // The same without the event, for a line that has an event of its own.
  void WriteRecord(std::string_view line);
  // The run's closing line: the repeats under way are told first, and the line goes to the file
  // even when the bound was reached.
  void WriteEnd(std::string_view line);
  // The most bytes this run writes to the file (0: no bound). The line that reaches it says so;
  // the lines after it go to the console alone.
  void SetLimit(std::uint64_t bytes) { m_limit = bytes; }
  // Every line also goes to `events` as a "log" event.
  void SetEvents(RunEvents* events) { m_events = events; }
  // With false, the console gets the events (--log-format json) instead of the text lines.
  void SetConsoleText(bool on) { m_consoleText = on; }
  bool ConsoleText() const { return m_consoleText; }
  // While off, only the console gets the lines (the script asked for no logging).
  void SetFileLogging(bool on) { m_fileLogging = on; }

 private:
  std::FILE* m_file = nullptr;
  std::FILE* m_console;
  std::string m_openError;
  std::vector<std::string> m_secrets;
  // A line as written: to the file (within the bound) and the console.
  void Put(const std::string& line, bool pastLimit = false);

  bool m_fileLogging = true;
  bool m_consoleText = true;
  RunEvents* m_events = nullptr;
  std::uint64_t m_limit = kDefaultLimit;
  std::uint64_t m_written = 0;  // bytes this run wrote to the file
  bool m_full = false;
  std::mutex m_lock;  // the lines of the parallel connections' threads
  RepeatFilter m_repeats;
};

// The text with the password of every URL's user information ("ftp://user:password@host")
// replaced by asterisks, whatever its length.
std::string MaskUrlPasswords(std::string_view text);

// The local time now, in a strftime format.
std::string LocalTimeText(const char* format);
