// Workspace symbols: the labels of the scripts (*.ftp) below the workspace's folders, an open
// document's as the editor holds it. The walk is bounded, as the folders are anyone's: so deep,
// so many files, files so large, so many symbols; links to folders are not followed.
#include <filesystem>
#include <system_error>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "script/ScriptFile.h"
#include "std/CodePage1252.h"

using lsp::FileUri;
using lsp::Range;
using lsp::Upper;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr int kSymbolFunction = 12;
constexpr int kMaxDepth = 12;
constexpr std::size_t kMaxFiles = 2000;
constexpr std::uintmax_t kMaxFileBytes = 4 << 20;
constexpr std::size_t kMaxSymbols = 1000;
constexpr std::size_t kMaxEntries = 100000;  // folders and files looked at, scripts or not

bool IsScript(const fs::path& path) {
  std::string extension = path.extension().string();
  return Upper(extension) == ".FTP";
}

// Whether `name` holds the query's characters, in order, regardless of case: what clients filter
// by as well.
bool Matches(const std::string& upperName, const std::string& upperQuery) {
  std::size_t at = 0;
  for (const char c : upperName) {
    if (at < upperQuery.size() && c == upperQuery[at]) ++at;
  }
  return at == upperQuery.size();
}

}  // namespace

json LanguageServer::WorkspaceSymbols(const json& params) const {
  const std::string query = Upper(params.value("query", std::string()));
  json symbols = json::array();
  // `lines`: an open document's (TextDocument::LineList) or a file's, each line UTF-16.
  auto add = [&](const std::string& path, const std::vector<LineFacts>& facts, const auto& lines) {
    for (std::size_t i = 0; i < facts.size() && symbols.size() < kMaxSymbols; ++i) {
      const LineFacts& f = facts[i];
      if (f.kind != LineFacts::Kind::Label || f.nameEnd <= f.nameStart) continue;
      const std::string name =
          Utf8FromUtf16(std::u16string_view(lines[i]).substr(f.nameStart, f.nameEnd - f.nameStart));
      if (!Matches(Upper(name), query)) continue;
      symbols.push_back(
          {{"name", name},
           {"kind", kSymbolFunction},
           // A file name that is not UTF-8 is shown with U+FFFD where it is not.
           {"containerName", Utf8FromUtf16(Utf16FromUtf8(fs::path(path).filename().string()))},
           {"location", {{"uri", FileUri(path)}, {"range", Range(i, f.nameStart, f.nameEnd)}}}});
    }
  };
  std::map<std::string, const Document*> open;  // by file
  for (const auto& [uri, document] : m_documents) {
    if (!document.path.empty()) open.emplace(document.path, &document);
  }
  std::size_t files = 0;
  std::size_t entries = 0;
  for (const std::string& root : m_roots) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      if (symbols.size() >= kMaxSymbols || files >= kMaxFiles || ++entries > kMaxEntries) break;
      if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
      std::error_code statFault;
      if (!IsScript(it->path()) || !it->is_regular_file(statFault)) continue;
      ++files;
      const std::string path = CanonicalFileName(it->path().string());
      if (const auto found = open.find(path); found != open.end()) {
        add(path, found->second->facts, found->second->text.Lines());
        continue;
      }
      if (it->file_size(statFault) > kMaxFileBytes || statFault) continue;
      std::vector<LineFacts> facts;
      std::vector<std::u16string> lines;
      try {
        for (const std::string& raw : SplitScriptBytes(ReadFileBytes(path))) {
          lines.push_back(Cp1252Decode(raw));
          facts.push_back(AnalyseLine(lines.back(), {}));
        }
      } catch (const std::exception&) {
        continue;  // gone or unreadable meanwhile: no labels of it
      }
      add(path, facts, lines);
    }
  }
  return symbols;
}
