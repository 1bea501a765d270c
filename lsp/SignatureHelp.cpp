// Signature help: the statement's usage as its template gives it, each of its arguments a
// parameter, the one the cursor is in active.
#include <vector>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "script/CommandTable.h"
#include "script/StatementHelp.h"

using lsp::Get;
using lsp::Word;
using nlohmann::json;

namespace {

// The arguments of a statement from `from` on, each [start, end): a quoted text, a
// "<placeholder>" (in a template), or a word up to a blank or an "=".
template <typename Text>
std::vector<std::pair<std::size_t, std::size_t>> Arguments(const Text& text, std::size_t from,
                                                           bool placeholders) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::size_t i = from;
  while (i < text.size()) {
    if (text[i] <= 32 || text[i] == '=') {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const auto close = [&](char c) {
      const std::size_t at = text.find(c, start + 1);
      return at == Text::npos ? text.size() : at + 1;
    };
    if (text[i] == '"') {
      i = close('"');
    } else if (placeholders && text[i] == '<') {
      i = close('>');
    } else {
      while (i < text.size() && text[i] > 32 && text[i] != '=') ++i;
    }
    found.emplace_back(start, i);
  }
  return found;
}

}  // namespace

json LanguageServer::SignatureHelp(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  if (line >= document.facts.size()) return nullptr;
  const LineFacts& f = document.facts[line];
  const std::u16string& text = document.text.Lines()[line];
  const std::size_t character = std::min(Get(params.at("position"), "character"), text.size());
  int command = f.command;
  std::size_t keywordEnd = f.wordEnd;
  if (f.kind != LineFacts::Kind::Statement && f.kind != LineFacts::Kind::Comment &&
      character > f.wordStart) {
    // What is typed so far may be a statement the rest of the line is not yet: "SEND " with the
    // blank after it, which the line without its trailing blank is not.
    const std::string typed =
        ScriptBytes(std::u16string_view(text).substr(f.wordStart, character - f.wordStart));
    command = MatchCommand(typed);
    if (command >= 0) keywordEnd = f.wordStart + CommandTable[command].size();
  }
  if (command < 0 || character < keywordEnd) return nullptr;
  std::string usage(StatementUsage(command));
  while (!usage.empty() && usage.back() == ' ') usage.pop_back();
  // The template's words after the keyword that the user fills in: placeholders, and quoted
  // values ("60" of TIMEOUT).
  json parameters = json::array();
  for (const auto& [start, end] : Arguments(usage, Word(command).size(), true)) {
    const std::string argument = usage.substr(start, end - start);
    if (argument.front() == '<' || argument.front() == '"') {
      parameters.push_back({{"label", argument}});
    }
  }
  if (parameters.empty()) return nullptr;
  std::size_t active = 0;
  for (const auto& [start, end] : Arguments(text, keywordEnd, false)) {
    if (character <= end) break;
    ++active;
  }
  active = std::min(active, parameters.size() - 1);
  return {{"signatures", json::array({{{"label", usage}, {"parameters", std::move(parameters)}}})},
          {"activeSignature", 0},
          {"activeParameter", active}};
}
