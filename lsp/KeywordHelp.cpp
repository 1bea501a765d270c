// Completion and hover: the keywords of the language, as typed and as described.
#include <algorithm>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "script/CommandTable.h"
#include "script/StatementHelp.h"
#include "script/StatementTable.h"

using lsp::Get;
using lsp::Range;
using lsp::Upper;
using lsp::Word;
using nlohmann::json;

namespace {

constexpr int kCompletionKeyword = 14;
constexpr int kSnippet = 2;
constexpr int kCompletionDeprecated = 1;  // a CompletionItemTag

// A usage as a snippet: each "<placeholder>" a tab stop that holds its words.
std::string Snippet(std::string_view usage) {
  std::string out;
  int stop = 0;
  for (std::size_t i = 0; i < usage.size(); ++i) {
    const char c = usage[i];
    const std::size_t close = c == '<' ? usage.find('>', i) : std::string_view::npos;
    if (close != std::string_view::npos) {
      std::string inner;
      for (const char d : usage.substr(i + 1, close - i - 1)) {
        if (d == '$' || d == '}' || d == '\\') inner += '\\';
        inner += d;
      }
      out += "${" + std::to_string(++stop) + ":" + inner + "}";
      i = close;
    } else {
      if (c == '$' || c == '}' || c == '\\') out += '\\';
      out += c;
    }
  }
  // Trailing blanks, kept by some templates for typing on, end the snippet.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Text that Markdown shows as it is between "**": the characters of emphasis and code escaped.
std::string MarkdownText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\`*_").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string Description(int command) {
  const std::string_view usage = StatementUsage(command);
  std::string text =
      "**" + MarkdownText(Word(command)) + "** — " + std::string(StatementRole(command));
  if (StatementFor(command) == nullptr) text += " the runner does not carry out";
  if (!usage.empty()) text += "\n\n```\n" + std::string(usage) + "\n```";
  return text;
}

}  // namespace

json LanguageServer::Completion(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  std::size_t character = Get(params.at("position"), "character");
  json items = json::array();
  if (line >= document.facts.size()) return items;
  const std::u16string& text = document.text.Lines()[line];
  character = std::min(character, text.size());
  std::size_t start = 0;
  while (start < character && text[start] <= 32) ++start;
  // Statement words are offered for the line's first word only.
  for (std::size_t i = start; i < character; ++i) {
    if (text[i] <= 32) return items;
  }
  const std::string typed = ScriptBytes(std::u16string_view(text).substr(start, character - start));
  const std::string upper = Upper(typed);
  // The rest of a word is written in the case of the last letter typed, so that a client that
  // filters as typed, case and all (Neovim's omnifunc), keeps it: "se" gives "send".
  bool lower = false;
  for (const char c : typed) {
    if (c >= 'a' && c <= 'z') lower = true;
    if (c >= 'A' && c <= 'Z') lower = false;
  }
  auto cased = [&](std::string_view word) {
    std::string out = typed.substr(0, std::min(typed.size(), word.size()));
    for (std::size_t i = out.size(); i < word.size(); ++i) {
      const char c = word[i];
      out += lower && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return out;
  };
  for (std::size_t k = 0; k < CommandTable.size(); ++k) {
    const std::string_view keyword = CommandTable[k];
    if (keyword.substr(0, std::min(upper.size(), keyword.size())) != upper ||
        upper.size() > keyword.size()) {
      continue;
    }
    const int command = static_cast<int>(k);
    // A statement the runner does not carry out only when asked for by its whole name, and
    // marked so.
    const bool carriedOut = StatementFor(command) != nullptr;
    if (!carriedOut && upper.size() < Word(command).size()) continue;
    const std::string_view usage = StatementUsage(command);
    const std::string label = cased(Word(command));
    json item = {{"label", label},
                 {"kind", kCompletionKeyword},
                 {"detail", IsSettingKeyword(command) ? "setting" : "statement"},
                 {"filterText", label},
                 {"documentation", {{"kind", "markdown"}, {"value", Description(command)}}}};
    if (!carriedOut) {
      item["detail"] = "not carried out by the runner";
      item["tags"] = json::array({kCompletionDeprecated});
      item["deprecated"] = true;
    }
    // The template's keyword in the case typed: templates begin with the keyword.
    std::string caseUsage(usage);
    if (Upper(caseUsage.substr(0, keyword.size())) == keyword) {
      caseUsage.replace(0, keyword.size(), cased(keyword));
    }
    const std::string insert = usage.empty() ? cased(keyword) : Snippet(caseUsage);
    item["insertTextFormat"] = usage.empty() ? 1 : kSnippet;
    item["insertText"] = insert;
    item["textEdit"] = {{"range", Range(line, start, character)}, {"newText", insert}};
    items.push_back(std::move(item));
  }
  return items;
}

json LanguageServer::Hover(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::size_t line = Get(params.at("position"), "line");
  const std::size_t character = Get(params.at("position"), "character");
  if (line >= document.facts.size()) return nullptr;
  const LineFacts& f = document.facts[line];
  if (f.kind != LineFacts::Kind::Statement || character < f.wordStart || character > f.wordEnd) {
    return nullptr;
  }
  return {{"contents", {{"kind", "markdown"}, {"value", Description(f.command)}}},
          {"range", Range(line, f.wordStart, f.wordEnd)}};
}
