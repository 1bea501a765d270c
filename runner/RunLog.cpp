#include "runner/RunLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runner/ScriptArgs.h"

RunLog::RunLog(const std::string& path, std::FILE* console) : m_console(console) {
  m_file = std::fopen(path.c_str(), "ab");
  if (m_file == nullptr) m_openError = path + ": " + std::strerror(errno);
}

RunLog::~RunLog() {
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

void RunLog::Write(std::string_view line) {
  const std::string masked = Mask(line) + "\n";
  if (m_file != nullptr && m_fileLogging) {
    std::fwrite(masked.data(), 1, masked.size(), m_file);
    std::fflush(m_file);
  }
  if (m_console != nullptr) {
    std::fwrite(masked.data(), 1, masked.size(), m_console);
    std::fflush(m_console);
  }
}

std::string LogPathOf(const std::string& scriptPath) {
  const std::size_t slash = scriptPath.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = scriptPath.rfind('.');
  const std::string stem =
      dot != std::string::npos && dot >= nameStart ? scriptPath.substr(0, dot) : scriptPath;
  return stem + ".History.Txt";
}

std::string MaskedStatement(std::string_view text) {
  for (std::string_view key : {"PASSWORD=", "PROXYPASSWORD=", "DIALLOGINPASSWORD="}) {
    if (StartsWithNoCase(text, key)) return std::string(text.substr(0, key.size())) + "********";
  }
  return std::string(text);
}
