#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/TextDocument.h"
#include "script/ScriptAnalysis.h"

// The language server's side of the protocol: each message body in, the responses and
// notifications out through `send`. Any input gets an answer the protocol allows, never a crash:
// malformed JSON a parse error, a request before "initialize" ServerNotInitialized, an unknown
// method MethodNotFound, parameters of the wrong shape InvalidParams.
class LanguageServer {
 public:
  using Send = std::function<void(const nlohmann::json&)>;
  // The largest document taken, in UTF-8 bytes; one that is larger, when opened or grown so by an
  // edit, is told to the user and not analysed.
  static constexpr std::size_t kLargestDocument = std::size_t{512} << 20;

  // `largestDocument`: a bound of its own in place of kLargestDocument (for tests).
  explicit LanguageServer(Send send, std::size_t largestDocument = kLargestDocument)
      : m_send(std::move(send)), m_largestDocument(largestDocument) {}

  // A message, the diagnostics it changes published at once.
  void Handle(std::string body) {
    HandleQueued(std::move(body));
    PublishPending();
  }
  // A message while more are queued: the documents it changes are published by PublishPending,
  // once for any number of changes, so that a burst of edits costs one analysis. A request
  // publishes what is pending first, so that its answer knows every change before it. The body
  // is let go once it is parsed, so that a large document is not held twice.
  void HandleQueued(std::string body);
  // Publishes the diagnostics of every document changed since the last publication.
  void PublishPending();
  // A message whose frame could not be read: answered as an invalid request without an id; one
  // skipped for its size (a document too large) is told to the user too.
  void FramingFault(const std::string& why, bool skippedForSize = false);

  bool Exited() const { return m_exited; }
  // The process's exit code once Exited(): 0 when "shutdown" came before "exit".
  int ExitCode() const { return m_shutDown ? 0 : 1; }

 private:
  struct Document {
    TextDocument text;
    std::vector<LineFacts> facts;
    std::vector<std::uint8_t> notable;  // Notable(facts[i]) for each line
    std::string folder;  // for relative includes; empty for a document that is no local file
    std::string path;    // its file with links resolved; empty for a document that is no local file
    // The files its includes take in that are not open, by folder and name, read once while the
    // document is open (again when it is saved), not at every keystroke.
    std::map<std::pair<std::string, std::string>, IncludedText> includes;
    std::set<std::string> takenIn;  // the open documents its includes took in, by path
    // What was published last: the findings, the number of lines they were found in, and the
    // notification that carried them, which the next publication edits where they differ.
    std::vector<Finding> published;
    std::size_t publishedLines = 0;
    nlohmann::json notification;
    nlohmann::json version;  // the client's version of the text, null when it gave none
  };

  // `params` may be taken apart (a document's text moved out of it).
  nlohmann::json Dispatch(const std::string& method, nlohmann::json& params, bool request);
  nlohmann::json Initialize(const nlohmann::json& params);
  void Open(nlohmann::json& params);
  void Change(nlohmann::json& params);
  // A document that is too large: the user told why, the document let go, its diagnostics
  // cleared.
  void RefuseDocument(const std::string& uri, std::size_t size);
  void Publish(const std::string& uri, Document& document);
  void MarkChanged(const std::string& uri);
  // Marks changed every other document whose includes take in the file at `path`.
  void MarkIncluders(const std::string& path);
  nlohmann::json Completion(const nlohmann::json& params) const;
  nlohmann::json Hover(const nlohmann::json& params) const;
  nlohmann::json Symbols(const nlohmann::json& params) const;
  nlohmann::json Definition(const nlohmann::json& params) const;
  nlohmann::json References(const nlohmann::json& params) const;
  nlohmann::json Highlights(const nlohmann::json& params) const;
  // IF blocks, the stretch from each label to the next, and runs of comment lines.
  nlohmann::json Folds(const nlohmann::json& params) const;
  // Quick fixes of the diagnostics the client names (lsp/CodeActions.cpp).
  nlohmann::json CodeActions(const nlohmann::json& params) const;
  // Labels and variables, renamed in the document and in the open documents it includes or is
  // included by (lsp/Rename.cpp).
  nlohmann::json PrepareRename(const nlohmann::json& params) const;
  nlohmann::json Rename(const nlohmann::json& params) const;
  // The arguments of the statement under the cursor (lsp/SignatureHelp.cpp).
  nlohmann::json SignatureHelp(const nlohmann::json& params) const;
  // The labels of the scripts below the workspace's folders (lsp/WorkspaceSymbols.cpp).
  nlohmann::json WorkspaceSymbols(const nlohmann::json& params) const;
  // Keywords, labels, comments and variables, as the editor colours them (lsp/SemanticTokens.cpp).
  nlohmann::json SemanticTokens(const nlohmann::json& params) const;
  static nlohmann::json SemanticTokensLegend();
  const Document& DocumentOf(const nlohmann::json& params) const;
  // The uris of the open documents that `uri`'s includes take in, or whose includes take it in,
  // and so on: the ones whose labels and variables are the same as its own.
  std::vector<std::string> IncludeGroup(const std::string& uri) const;
  void Reanalyse(Document& document, const TextDocument::Edit& edit) const;

  Send m_send;
  std::size_t m_largestDocument;
  bool m_initialized = false;
  bool m_shutDown = false;
  bool m_exited = false;
  std::vector<std::string> m_dialEntries;
  std::vector<std::string> m_roots;  // the workspace's folders, for workspace symbols
  std::map<std::string, Document> m_documents;
  std::vector<std::string> m_changed;  // documents to publish, in the order they changed
};
