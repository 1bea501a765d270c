#include "lsp/LanguageServer.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "lsp/JsonParse.h"
#include "lsp/Protocol.h"
#include "script/StatementHelp.h"
#include "script/StatementTable.h"

using lsp::FolderOf;
using lsp::Get;
using lsp::kInvalidParams;
using lsp::kInvalidRequest;
using lsp::kMethodNotFound;
using lsp::kParseError;
using lsp::kServerNotInitialized;
using lsp::LocalPath;
using lsp::ProtocolError;
using lsp::Range;
using nlohmann::json;

namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSymbolFunction = 12;
constexpr int kMessageError = 1;    // a MessageType
constexpr int kHighlightRead = 2;   // a DocumentHighlightKind: a jump to the label
constexpr int kHighlightWrite = 3;  // the label's definition

}  // namespace

void LanguageServer::FramingFault(const std::string& why, bool skippedForSize) {
  m_send({{"jsonrpc", "2.0"},
          {"id", nullptr},
          {"error", {{"code", kInvalidRequest}, {"message", why}}}});
  if (!skippedForSize) return;
  m_send({{"jsonrpc", "2.0"},
          {"method", "window/showMessage"},
          {"params",
           {{"type", kMessageError},
            {"message", "vxls skipped " + why +
                            ": a document it opened or changed is not checked, and vxls's "
                            "copy of it may be behind the editor's. Close it and open it again "
                            "once it is smaller."}}}});
}

void LanguageServer::MarkChanged(const std::string& uri) {
  if (std::find(m_changed.begin(), m_changed.end(), uri) == m_changed.end()) {
    m_changed.push_back(uri);
  }
}

void LanguageServer::MarkIncluders(const std::string& path) {
  if (path.empty()) return;
  for (auto& [uri, document] : m_documents) {
    if (document.path == path) continue;
    const bool reads = std::any_of(document.includes.begin(), document.includes.end(),
                                   [&path](const auto& i) { return i.second.path == path; });
    if (reads || document.takenIn.contains(path)) {
      // Read again: it may be open now, or closed.
      document.includes.clear();
      MarkChanged(uri);
    }
  }
}

void LanguageServer::PublishPending() {
  std::vector<std::string> changed;
  changed.swap(m_changed);
  for (const std::string& uri : changed) {
    if (const auto found = m_documents.find(uri); found != m_documents.end()) {
      Publish(uri, found->second);
    }
  }
}

void LanguageServer::HandleQueued(std::string body) {
  json message;
  try {
    message = ParseJson(body);
  } catch (const std::exception& e) {
    m_send({{"jsonrpc", "2.0"},
            {"id", nullptr},
            {"error", {{"code", kParseError}, {"message", std::string("not JSON: ") + e.what()}}}});
    return;
  }
  std::string().swap(body);
  const bool hasId = message.is_object() && message.contains("id") &&
                     (message["id"].is_number_integer() || message["id"].is_string());
  const json id = hasId ? message["id"] : json(nullptr);
  auto fail = [this, &id](int code, const std::string& why) {
    m_send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", why}}}});
  };
  if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
    // A response from the client (to nothing we asked) is passed over; anything else is no
    // message of the protocol.
    if (message.is_object() && hasId && (message.contains("result") || message.contains("error")))
      return;
    fail(kInvalidRequest, "a message needs a method");
    return;
  }
  const std::string method = message["method"];
  json params = json::object();
  if (const auto given = message.find("params"); given != message.end()) {
    params = std::move(*given);
  }
  // A request is answered on every change before it: the analysis that a publication runs also
  // finds which open documents include which, which rename and the fixes go by.
  if (hasId) PublishPending();
  try {
    json result = Dispatch(method, params, hasId);
    if (hasId) m_send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  } catch (const ProtocolError& e) {
    if (hasId) fail(e.code, e.what());
  } catch (const std::exception& e) {
    if (hasId) fail(kInvalidParams, std::string("the parameters do not fit: ") + e.what());
  }
}

json LanguageServer::Dispatch(const std::string& method, json& params, bool request) {
  if (method == "exit") {
    m_exited = true;
    return nullptr;
  }
  if (!m_initialized) {
    if (method == "initialize") return Initialize(params);
    throw ProtocolError(kServerNotInitialized, "the server is not initialized");
  }
  if (m_shutDown) throw ProtocolError(kInvalidRequest, "the server is shut down");
  if (method == "initialize") throw ProtocolError(kInvalidRequest, "initialized already");
  if (method == "textDocument/didSave") {
    // Files may have come or gone meanwhile: the includes are looked at again.
    const std::string uri = params.at("textDocument").at("uri");
    if (const auto found = m_documents.find(uri); found != m_documents.end()) {
      found->second.includes.clear();
      MarkChanged(uri);
    }
    return nullptr;
  }
  if (method == "initialized" || method == "workspace/didChangeConfiguration") return nullptr;
  if (method == "workspace/didChangeWorkspaceFolders") {
    const json& event = params.at("event");
    for (const json& folder : event.at("removed")) std::erase(m_roots, LocalPath(folder.at("uri")));
    for (const json& folder : event.at("added")) {
      if (const std::string root = LocalPath(folder.at("uri")); !root.empty())
        m_roots.push_back(root);
    }
    return nullptr;
  }
  if (method == "shutdown") {
    m_shutDown = true;
    return nullptr;
  }
  if (method == "textDocument/didOpen") {
    Open(params);
    return nullptr;
  }
  if (method == "textDocument/didChange") {
    Change(params);
    return nullptr;
  }
  if (method == "textDocument/didClose") {
    const std::string uri = params.at("textDocument").at("uri");
    std::string path;
    if (const auto found = m_documents.find(uri); found != m_documents.end()) {
      path = found->second.path;
    }
    m_documents.erase(uri);
    std::erase(m_changed, uri);
    MarkIncluders(path);
    m_send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
    return nullptr;
  }
  if (method == "textDocument/completion") return Completion(params);
  if (method == "textDocument/hover") return Hover(params);
  if (method == "textDocument/documentSymbol") return Symbols(params);
  if (method == "textDocument/definition") return Definition(params);
  if (method == "textDocument/references") return References(params);
  if (method == "textDocument/documentHighlight") return Highlights(params);
  if (method == "textDocument/foldingRange") return Folds(params);
  if (method == "textDocument/codeAction") return CodeActions(params);
  if (method == "textDocument/prepareRename") return PrepareRename(params);
  if (method == "textDocument/rename") return Rename(params);
  if (method == "textDocument/signatureHelp") return SignatureHelp(params);
  if (method == "workspace/symbol") return WorkspaceSymbols(params);
  if (method == "textDocument/semanticTokens/full") return SemanticTokens(params);
  if (!request) return nullptr;  // a notification we do not know is passed over
  throw ProtocolError(kMethodNotFound, "no method " + method);
}

json LanguageServer::Initialize(const json& params) {
  // The dial-up entries a DIALENTRY= may name: the system's, or what the client gives.
  const json options = params.value("initializationOptions", json::object());
  if (options.is_object() && options.contains("dialEntries")) {
    for (const std::string name : options.at("dialEntries")) {
      m_dialEntries.push_back(ScriptBytes(Utf16FromUtf8(name)));
    }
  } else {
    m_dialEntries = SystemDialEntries();
  }
  // The scripts folders whose labels workspace symbols give: the workspace's folders, else its
  // root.
  const json folders = params.value("workspaceFolders", json());
  if (folders.is_array()) {
    for (const json& folder : folders) m_roots.push_back(LocalPath(folder.at("uri")));
  } else if (params.value("rootUri", json()).is_string()) {
    m_roots.push_back(LocalPath(params.at("rootUri")));
  } else if (params.value("rootPath", json()).is_string()) {
    m_roots.push_back(params.at("rootPath"));
  }
  std::erase(m_roots, std::string());
  m_initialized = true;
  return {
      {"capabilities",
       {{"textDocumentSync", {{"openClose", true}, {"change", 2}}},
        {"completionProvider", {{"triggerCharacters", json::array()}}},
        {"hoverProvider", true},
        {"documentSymbolProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"foldingRangeProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
        {"renameProvider", {{"prepareProvider", true}}},
        {"signatureHelpProvider",
         {{"triggerCharacters", {" ", "\""}}, {"retriggerCharacters", {"\""}}}},
        {"workspaceSymbolProvider", true},
        {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
        {"semanticTokensProvider", {{"legend", SemanticTokensLegend()}, {"full", true}}}}},
      {"serverInfo", {{"name", "vxls"}, {"version", "1"}}}};
}

void LanguageServer::Reanalyse(Document& document, const TextDocument::Edit& edit) const {
  std::vector<LineFacts>& facts = document.facts;
  std::vector<std::uint8_t>& notable = document.notable;
  const std::size_t removed =
      std::min(edit.removed, facts.size() - std::min(edit.first, facts.size()));
  // The lines that stay lines are analysed in place; only a difference in count moves the rest,
  // and new lines are analysed where they stand, never gathered first.
  const std::size_t kept = std::min(removed, edit.added);
  const auto at = static_cast<std::ptrdiff_t>(edit.first + kept);
  if (removed > kept) {
    const auto gone = static_cast<std::ptrdiff_t>(removed - kept);
    facts.erase(facts.begin() + at, facts.begin() + at + gone);
    notable.erase(notable.begin() + at, notable.begin() + at + gone);
  } else if (edit.added > kept) {
    if (facts.empty()) {
      // A whole text: the room for its facts, and not a line more.
      facts.reserve(edit.added);
      notable.reserve(edit.added);
    }
    facts.insert(facts.begin() + at, edit.added - kept, LineFacts());
    notable.insert(notable.begin() + at, edit.added - kept, 0);
  }
  for (std::size_t i = edit.first; i < edit.first + edit.added; ++i) {
    facts[i] = AnalyseLine(document.text.Line(i), m_dialEntries);
    notable[i] = Notable(facts[i]);
  }
}

void LanguageServer::RefuseDocument(const std::string& uri, std::size_t size) {
  std::string path;
  const auto found = m_documents.find(uri);
  const bool open = found != m_documents.end();
  if (open) {
    path = found->second.path;
    m_documents.erase(found);
  }
  std::erase(m_changed, uri);
  MarkIncluders(path);
  m_send({{"jsonrpc", "2.0"},
          {"method", "window/showMessage"},
          {"params",
           {{"type", kMessageError},
            {"message", "vxls does not check " + uri + ": its text of " + std::to_string(size) +
                            " bytes is more than the " + std::to_string(m_largestDocument) +
                            " it takes" + (open ? " (an edit made it so)" : "") +
                            ". Close it and open it again once it is smaller."}}}});
  m_send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void LanguageServer::Open(json& params) {
  json& item = params.at("textDocument");
  const std::string uri = item.at("uri");
  std::string& text = item.at("text").get_ref<std::string&>();
  if (text.size() > m_largestDocument) {
    RefuseDocument(uri, text.size());
    return;
  }
  Document document;
  document.folder = FolderOf(LocalPath(uri));
  if (!document.folder.empty()) document.path = CanonicalFileName(LocalPath(uri));
  document.version = item.value("version", json());
  // The text is taken over as it came, not copied.
  Reanalyse(document, document.text.SetText(std::move(text)));
  const std::string path = document.path;
  m_documents.insert_or_assign(uri, std::move(document));
  MarkChanged(uri);
  MarkIncluders(path);
}

void LanguageServer::Change(json& params) {
  const std::string uri = params.at("textDocument").at("uri");
  const auto found = m_documents.find(uri);
  if (found == m_documents.end()) throw std::runtime_error("a change of a document not open");
  Document& document = found->second;
  for (json& change : params.at("contentChanges")) {
    std::string& given = change.at("text").get_ref<std::string&>();
    if (!change.contains("range")) {
      if (given.size() > m_largestDocument) {
        RefuseDocument(uri, given.size());
        return;
      }
      Reanalyse(document, document.text.SetText(std::move(given)));
      continue;
    }
    const std::u16string text = Utf16FromUtf8(given);
    const json& range = change.at("range");
    const TextDocument::Position start{Get(range.at("start"), "line"),
                                       Get(range.at("start"), "character")};
    const TextDocument::Position end{Get(range.at("end"), "line"),
                                     Get(range.at("end"), "character")};
    const TextDocument::Edit edit = document.text.Replace(start, end, text);
    if (document.text.Size() > m_largestDocument) {
      RefuseDocument(uri, document.text.Size());
      return;
    }
    Reanalyse(document, edit);
  }
  document.version = params.at("textDocument").value("version", json());
  MarkChanged(uri);
  MarkIncluders(document.path);
}

namespace {

json Diagnostic(const Finding& f) {
  json d = json::object();
  d["range"] = Range(f.line, f.start, f.end);
  d["severity"] = f.level == Finding::Level::Fault ? kSeverityError : kSeverityWarning;
  d["source"] = "vxls";
  if (!f.rule.empty()) d["code"] = f.rule;
  d["message"] = f.message;
  return d;
}

// The same finding, on a line `moved` lines further down.
bool SameMoved(const Finding& now, const Finding& before, std::ptrdiff_t moved) {
  return now.line == before.line + static_cast<std::size_t>(moved) && now.start == before.start &&
         now.end == before.end && now.level == before.level && now.message == before.message &&
         now.rule == before.rule;
}

}  // namespace

// Every publication carries all of a document's diagnostics, as the protocol wants; the ones
// before and after the lines that changed are kept from the last one (those after moved by the
// change in line count), so that a keystroke rebuilds only what it changed.
void LanguageServer::Publish(const std::string& uri, Document& document) {
  // An include takes in an open document's text before its file's.
  document.takenIn.clear();
  const IncludeResolver resolve = [this, &document](const std::string& name,
                                                    const std::string& folder) {
    std::filesystem::path target(name);
    if (target.is_relative()) target = std::filesystem::path(folder) / target;
    const std::string path = CanonicalFileName(target.string());
    for (const auto& [openUri, open] : m_documents) {
      if (open.path != path || &open == &document) continue;
      document.takenIn.insert(path);
      IncludedText text{path, target.parent_path().string(), std::string(), {}};
      for (const std::u16string& line : open.text.Lines()) {
        *text.bytes += ScriptBytes(line);
        *text.bytes += "\r\n";
      }
      return text;
    }
    const auto key = std::pair{folder, name};
    const auto known = document.includes.find(key);
    if (known != document.includes.end()) return known->second;
    return document.includes.emplace(key, ReadIncludedFile(name, folder)).first->second;
  };
  std::vector<Finding> found =
      AnalyseScript(document.facts, document.notable, document.folder,
                    document.folder.empty() ? IncludeResolver() : resolve, document.path);
  if (document.notification.is_null()) {
    document.notification = {{"jsonrpc", "2.0"},
                             {"method", "textDocument/publishDiagnostics"},
                             {"params", {{"uri", uri}, {"diagnostics", json::array()}}}};
  }
  json::array_t& diagnostics =
      document.notification["params"]["diagnostics"].get_ref<json::array_t&>();
  const std::vector<Finding>& before = document.published;
  const auto moved = static_cast<std::ptrdiff_t>(document.facts.size()) -
                     static_cast<std::ptrdiff_t>(document.publishedLines);
  const std::size_t common = std::min(found.size(), before.size());
  std::size_t head = 0;
  while (head < common && found[head] == before[head]) ++head;
  std::size_t tail = 0;
  while (tail < common - head &&
         SameMoved(found[found.size() - 1 - tail], before[before.size() - 1 - tail], moved)) {
    ++tail;
  }
  if (moved != 0) {
    for (std::size_t i = diagnostics.size() - tail; i < diagnostics.size(); ++i) {
      json& range = diagnostics[i]["range"];
      const std::size_t line = found[i - diagnostics.size() + found.size()].line;
      range["start"]["line"] = line;
      range["end"]["line"] = line;
    }
  }
  const auto from = diagnostics.begin() + static_cast<std::ptrdiff_t>(head);
  diagnostics.erase(from, diagnostics.end() - static_cast<std::ptrdiff_t>(tail));
  json::array_t changed;
  changed.reserve(found.size() - tail - head);
  for (std::size_t i = head; i < found.size() - tail; ++i) changed.push_back(Diagnostic(found[i]));
  diagnostics.insert(diagnostics.begin() + static_cast<std::ptrdiff_t>(head),
                     std::make_move_iterator(changed.begin()),
                     std::make_move_iterator(changed.end()));
  document.published = std::move(found);
  document.publishedLines = document.facts.size();
  json& params = document.notification["params"];
  if (document.version.is_null()) {
    params.erase("version");
  } else {
    params["version"] = document.version;
  }
  m_send(document.notification);
}

std::vector<std::string> LanguageServer::IncludeGroup(const std::string& uri) const {
  std::vector<std::string> group = {uri};
  for (std::size_t i = 0; i < group.size(); ++i) {
    const Document& member = m_documents.at(group[i]);
    for (const auto& [other, document] : m_documents) {
      const bool linked = (!document.path.empty() && member.takenIn.contains(document.path)) ||
                          (!member.path.empty() && document.takenIn.contains(member.path));
      if (linked && std::find(group.begin(), group.end(), other) == group.end()) {
        group.push_back(other);
      }
    }
  }
  return group;
}

const LanguageServer::Document& LanguageServer::DocumentOf(const json& params) const {
  const std::string uri = params.at("textDocument").at("uri");
  const auto found = m_documents.find(uri);
  if (found == m_documents.end()) throw ProtocolError(kInvalidParams, "the document is not open");
  return found->second;
}

json LanguageServer::Symbols(const json& params) const {
  const Document& document = DocumentOf(params);
  json symbols = json::array();
  for (std::size_t i = 0; i < document.facts.size(); ++i) {
    const LineFacts& f = document.facts[i];
    if (f.kind != LineFacts::Kind::Label) continue;
    const std::u16string& text = document.text.Lines()[i];
    symbols.push_back({{"name", Utf8FromUtf16(std::u16string_view(text).substr(
                                    f.nameStart, f.nameEnd - f.nameStart))},
                       {"kind", kSymbolFunction},
                       {"range", Range(i, 0, text.size())},
                       {"selectionRange", Range(i, f.nameStart, f.nameEnd)}});
  }
  return symbols;
}

json LanguageServer::Definition(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  if (line >= document.facts.size() || document.facts[line].name().empty()) return nullptr;
  const std::string_view name = document.facts[line].name();
  for (std::size_t i = 0; i < document.facts.size(); ++i) {
    const LineFacts& f = document.facts[i];
    if (f.kind == LineFacts::Kind::Label && f.name() == name) {
      return {{"uri", params.at("textDocument").at("uri")},
              {"range", Range(i, f.nameStart, f.nameEnd)}};
    }
  }
  return nullptr;
}

json LanguageServer::References(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  json found = json::array();
  if (line >= document.facts.size() || document.facts[line].name().empty()) return found;
  const std::string_view name = document.facts[line].name();
  const bool declaration =
      params.value("context", json::object()).value("includeDeclaration", true);
  for (std::size_t i = 0; i < document.facts.size(); ++i) {
    const LineFacts& f = document.facts[i];
    if (f.name() != name || (f.kind == LineFacts::Kind::Label && !declaration)) continue;
    found.push_back({{"uri", params.at("textDocument").at("uri")},
                     {"range", Range(i, f.nameStart, f.nameEnd)}});
  }
  return found;
}

json LanguageServer::Highlights(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  json found = json::array();
  if (line >= document.facts.size() || document.facts[line].name().empty()) return found;
  const std::string_view name = document.facts[line].name();
  for (std::size_t i = 0; i < document.facts.size(); ++i) {
    const LineFacts& f = document.facts[i];
    if (f.name() != name) continue;
    found.push_back(
        {{"range", Range(i, f.nameStart, f.nameEnd)},
         {"kind", f.kind == LineFacts::Kind::Label ? kHighlightWrite : kHighlightRead}});
  }
  return found;
}

json LanguageServer::Folds(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::vector<LineFacts>& facts = document.facts;
  json folds = json::array();
  auto fold = [&folds](std::size_t first, std::size_t last, const char* kind) {
    if (last <= first) return;
    json range = {{"startLine", first}, {"endLine", last}};
    if (kind != nullptr) range["kind"] = kind;
    folds.push_back(std::move(range));
  };
  // IF to ELSE and ELSE (or IF) to ENDIF, the closing line left open; nested blocks each; a
  // stray ELSE or ENDIF folds nothing.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    if (!facts[i].block) continue;
    const StatementId id = StatementFor(facts[i].command)->id;
    if (id == StatementId::If) {
      open.push_back(i);
    } else if (!open.empty()) {
      fold(open.back(), i - 1, nullptr);
      open.pop_back();
      if (id == StatementId::Else) open.push_back(i);
    }
  }
  // A label to the last line before the next label that is not blank.
  std::optional<std::size_t> label;
  std::size_t lastFilled = 0;
  for (std::size_t i = 0; i <= facts.size(); ++i) {
    const bool end = i == facts.size();
    if (end || facts[i].kind == LineFacts::Kind::Label) {
      if (label) fold(*label, lastFilled, "region");
      if (!end) label = i;
    }
    if (!end && facts[i].kind != LineFacts::Kind::Blank) lastFilled = i;
  }
  // Runs of two comment lines or more.
  for (std::size_t i = 0; i < facts.size();) {
    std::size_t j = i;
    while (j < facts.size() && facts[j].kind == LineFacts::Kind::Comment) ++j;
    if (j > i + 1) fold(i, j - 1, "comment");
    i = j > i ? j : i + 1;
  }
  return folds;
}
