// Quick fixes of the diagnostics the client names: a misspelt statement, an IF left open, a
// variable assigned but never declared, a jump to a label that is nowhere. Each fix is worked
// out from the line as the server has it, so a diagnostic the text has outgrown gets none.
#include <algorithm>
#include <optional>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "lsp/ScriptNames.h"
#include "script/CommandTable.h"
#include "script/Rules.h"
#include "script/StatementCatalogue.h"
#include "script/StatementTable.h"
#include "std/CodePage1252.h"

using lsp::Get;
using lsp::LineEdit;
using lsp::Upper;
using nlohmann::json;

namespace {

// The edit distance of two words, a swap of neighbours counting as one step.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// `word` in the case of `typed`: lower case, upper case, or capitalised.
std::string InCaseOf(std::string_view word, std::string_view typed) {
  const bool lower =
      std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  const bool upper =
      std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  std::string out(word);
  if (!lower) return out;
  for (std::size_t i = upper ? 1 : 0; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
  }
  return out;
}

// The line end the document uses, for lines the fixes add.
std::string LineEnd(const TextDocument& text) {
  for (const TextDocument::End end : text.Ends()) {
    if (end == TextDocument::End::Lf) return "\n";
    if (end == TextDocument::End::Cr) return "\r";
    if (end == TextDocument::End::CrLf) return "\r\n";
  }
  return "\r\n";
}

std::string Indent(const std::u16string& line) {
  std::size_t blanks = 0;
  while (blanks < line.size() && (line[blanks] == u' ' || line[blanks] == u'\t')) ++blanks;
  return Utf8FromUtf16(std::u16string_view(line).substr(0, blanks));
}

struct Fix {
  std::string title;
  json edits;
  bool preferred = false;
};

// The statements the runner carries out nearest to the misspelt first word: those a few steps
// from it, the nearest first.
std::vector<Fix> Misspelt(const TextDocument& text, const LineFacts& f, std::size_t line) {
  const std::u16string& whole = text.Lines()[line];
  const std::string word =
      ScriptBytes(std::u16string_view(whole).substr(f.wordStart, f.wordEnd - f.wordStart));
  const std::size_t cut = std::min(word.find('='), word.find('('));
  const std::string typed = word.substr(0, cut);
  const bool withEquals = cut != std::string::npos && word[cut] == '=';
  // No keyword is longer than 21 letters: a longer word is near none, and is not compared.
  if (typed.empty() || typed.size() > 32) return {};
  const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 3);
  const std::string upperTyped = Upper(typed);
  std::vector<std::pair<std::size_t, std::string_view>> near;
  for (const Statement& s : Statements()) {
    std::string_view keyword = s.keyword;
    if (keyword.back() == ' ') keyword.remove_suffix(1);
    const bool setting = keyword.back() == '=';
    if (setting) keyword.remove_suffix(1);
    const std::size_t d = Distance(upperTyped, keyword);
    if (d <= allowed) near.emplace_back(d + (setting != withEquals ? 1 : 0), s.keyword);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (near.size() > 3) near.resize(3);
  std::vector<Fix> fixes;
  for (std::size_t n = 0; n < near.size(); ++n) {
    std::string_view shown = near[n].second;
    if (shown.back() == ' ') shown.remove_suffix(1);
    // A setting's "=" is written once: what was typed after the word is kept.
    std::string replacement = InCaseOf(shown, typed);
    if (withEquals && replacement.back() == '=') replacement.pop_back();
    fixes.push_back(
        {"Change to " + std::string(InCaseOf(shown, typed)),
         json::array({LineEdit(line, f.wordStart, f.wordStart + typed.size(), replacement)}),
         n == 0 && (near.size() == 1 || near[0].first < near[1].first)});
  }
  return fixes;
}

// An IF left open is closed before the label that follows it, or at the end of the script, after
// the last line that is not blank.
std::vector<Fix> MissingEndIf(const TextDocument& text, const std::vector<LineFacts>& facts,
                              std::size_t line) {
  std::size_t end = line + 1;
  while (end < facts.size() && facts[end].kind != LineFacts::Kind::Label) ++end;
  while (end > line + 1 && facts[end - 1].kind == LineFacts::Kind::Blank) --end;
  const std::string eol = LineEnd(text);
  const std::string endIf =
      Indent(text.Lines()[line]) + std::string(CatalogueRow(CommandOf(StatementId::EndIf))->Word());
  json edit;
  if (end < facts.size()) {
    edit = LineEdit(end, 0, 0, endIf + eol);
  } else {
    // After the last line, which has no line end.
    const std::size_t last = facts.size() - 1;
    edit = LineEdit(last, text.Lines()[last].size(), text.Lines()[last].size(), eol + endIf);
  }
  return {{"Close the IF with ENDIF", json::array({edit}), true}};
}

// The declaration before the first line that uses the variable, as text by default.
std::vector<Fix> Undeclared(const TextDocument& text, const std::vector<LineFacts>& facts,
                            const LineFacts& f) {
  const std::string name = Upper(f.assigned());
  std::size_t first = 0;
  while (first < facts.size() &&
         VariableSpans(text.Lines()[first], facts[first], name, {}).empty()) {
    ++first;
  }
  if (first == facts.size()) return {};
  std::vector<Fix> fixes;
  for (const KeywordRow& row : kCatalogue) {
    if (row.role != KeywordRole::Declares) continue;
    const std::string declaration(row.Word());
    const std::string line = Indent(text.Lines()[first]) + declaration + " \"" +
                             Cp1252ToUtf8(f.assigned()) + "\"" + LineEnd(text);
    fixes.push_back({"Declare " + Cp1252ToUtf8(f.assigned()) + " with " + declaration,
                     json::array({LineEdit(first, 0, 0, line)}), fixes.empty()});
  }
  return fixes;
}

// The label added as the script's last line.
std::vector<Fix> MissingLabel(const TextDocument& text, const LineFacts& f, std::size_t line) {
  const std::string name = Utf8FromUtf16(
      std::u16string_view(text.Lines()[line]).substr(f.nameStart, f.nameEnd - f.nameStart));
  const std::size_t last = text.Lines().size() - 1;
  const std::size_t end = text.Lines()[last].size();
  const std::string eol = LineEnd(text);
  const std::string added = end == 0 ? ":" + name + eol : eol + ":" + name;
  return {{"Add the label :" + name + " at the end", json::array({LineEdit(last, end, end, added)}),
           true}};
}

}  // namespace

json LanguageServer::CodeActions(const json& params) const {
  const Document& document = DocumentOf(params);
  const std::string uri = params.at("textDocument").at("uri");
  const json context = params.value("context", json::object());
  json actions = json::array();
  if (context.contains("only")) {
    const json& only = context.at("only");
    if (std::none_of(only.begin(), only.end(),
                     [](const json& k) { return k.is_string() && (k == "quickfix" || k == ""); })) {
      return actions;
    }
  }
  for (const json& diagnostic : context.value("diagnostics", json::array())) {
    const std::size_t line = Get(diagnostic.at("range").at("start"), "line");
    // A client that keeps no code sends the message: the finding published with it tells.
    std::string code;
    if (diagnostic.value("code", json()).is_string()) code = diagnostic.at("code");
    for (const Finding& published : document.published) {
      if (code.empty() && published.line == line &&
          published.message == diagnostic.value("message", json())) {
        code = published.rule;
      }
    }
    if (line >= document.facts.size()) continue;
    const LineFacts& f = document.facts[line];
    std::vector<Fix> fixes;
    if (code == rule::kNotAStatement && f.kind == LineFacts::Kind::Unrecognised) {
      fixes = Misspelt(document.text, f, line);
    } else if (code == rule::kBlockMismatch && Is(f.command, StatementId::If)) {
      fixes = MissingEndIf(document.text, document.facts, line);
    } else if (code == rule::kUndeclared && !f.assigned().empty()) {
      fixes = Undeclared(document.text, document.facts, f);
    } else if (code == rule::kNoSuchLabel && Is(f.command, StatementId::Goto) &&
               f.nameEnd > f.nameStart) {
      fixes = MissingLabel(document.text, f, line);
    }
    for (Fix& fix : fixes) {
      actions.push_back({{"title", std::move(fix.title)},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({diagnostic})},
                         {"isPreferred", fix.preferred},
                         {"edit", {{"changes", {{uri, std::move(fix.edits)}}}}}});
    }
  }
  return actions;
}
