#include "runner/RunLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "runner/HostAddress.h"
#include "runner/RunEvents.h"
#include "runner/TransferMeter.h"
#include "script/ScriptArgs.h"
#include "std/EscapeControls.h"

RunLog::RunLog(const std::string& path, std::FILE* console)
    : m_console(console),
      m_repeats([this](const std::string& line) { Put(line); },
                [this](const RepeatNote& note) {
                  Put(LocalTimeText("%H:%M:%S") + "  " + RepeatText(note, "line", "lines"));
                }) {
  // Close-on-exec: a program the script starts gets no way to write to it.
  m_file = std::fopen(path.c_str(), "abe");
  if (m_file == nullptr) m_openError = path + ": " + std::strerror(errno);
}

RunLog::~RunLog() {
  {
    const std::lock_guard guard(m_lock);
    m_repeats.Break();
  }
  if (m_file != nullptr) std::fclose(m_file);
}

void RunLog::AddSecret(std::string value) {
  if (value.size() < kShortestMaskedSecret) return;
  if (std::find(m_secrets.begin(), m_secrets.end(), value) != m_secrets.end()) return;
  m_secrets.push_back(std::move(value));
  // Longer secrets first, so that one holding another is masked whole.
  std::sort(m_secrets.begin(), m_secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string RunLog::Mask(std::string_view text) const {
  std::string out(text);
  for (const std::string& secret : m_secrets) {
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + 8)) {
      out.replace(at, secret.size(), "********");
    }
  }
  return out;
}

std::string RunLog::Shown(std::string_view text) const {
  return EscapeControls(Mask(MaskUrlPasswords(text)));
}

void RunLog::Write(std::string_view line) {
  WriteRecord(line);
  if (m_events != nullptr) m_events->Log(line);
}

void RunLog::WriteRecord(std::string_view line) {
  std::string shown = Shown(line);
  std::string key(WithoutClock(shown));
  const std::lock_guard guard(m_lock);
  m_repeats.Offer(std::move(key), std::move(shown));
}

void RunLog::WriteEnd(std::string_view line) {
  const std::lock_guard guard(m_lock);
  m_repeats.Break();
  Put(Shown(line), true);
}

void RunLog::Put(const std::string& line, bool pastLimit) {
  const std::string text = line + "\n";
  if (m_file != nullptr && m_fileLogging && (!m_full || pastLimit)) {
    if (!pastLimit && m_limit > 0 && m_written + text.size() > m_limit) {
      m_full = true;
      const std::string note = LocalTimeText("%H:%M:%S") +
                               "  the log file has reached its bound of " +
                               ByteCount(static_cast<double>(m_limit)) +
                               " for this run (--log-limit); the run goes on, and only its "
                               "closing line is written to the file\n";
      std::fwrite(note.data(), 1, note.size(), m_file);
      std::fflush(m_file);
      if (m_console != nullptr && m_consoleText)
        std::fwrite(note.data(), 1, note.size(), m_console);
    } else {
      std::fwrite(text.data(), 1, text.size(), m_file);
      std::fflush(m_file);
      m_written += text.size();
    }
  }
  if (m_console != nullptr && m_consoleText) {
    std::fwrite(text.data(), 1, text.size(), m_console);
    std::fflush(m_console);
  }
}

std::string MaskUrlPasswords(std::string_view text) {
  std::string out(text);
  for (std::size_t scheme = out.find("://"); scheme != std::string::npos;
       scheme = out.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    // A URL in a line ends at a blank, a quote or a control character (the parser of HOST=
    // refuses user information that holds one), and is read as the parser reads it.
    std::size_t end = start;
    while (end < out.size() && !EndsUrlInLine(out[end])) ++end;
    const std::size_t length = UserInfoLength(std::string_view(out).substr(start, end - start));
    if (length == std::string::npos) continue;
    const std::size_t colon = out.find(':', start);
    if (colon == std::string::npos || colon >= start + length) continue;
    out.replace(colon + 1, start + length - colon - 1, "********");
  }
  return out;
}

std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}
