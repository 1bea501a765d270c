// Semantic tokens: what the editor's colouring marks (comment lines, the keyword of a statement,
// a label), and the names it leaves plain: the labels GOTO jumps to and the variables.
#include <algorithm>
#include <tuple>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "lsp/ScriptNames.h"
#include "script/ColourRule.h"
#include "script/StatementTable.h"

using lsp::Upper;
using nlohmann::json;

namespace {

// Indexes into the legend.
enum TokenType : int { kKeyword, kComment, kLabel, kVariable };
enum TokenModifier : int { kDeclaration = 1, kDeprecated = 2 };

struct Token {
  std::size_t start;
  std::size_t length;
  int type;
  int modifiers;
  bool operator<(const Token& other) const { return start < other.start; }
};

// The variables a line names: the one it declares or assigns where it stands, and each declared
// one in %%NAME%% (found in one pass, as a line may hold many).
void AddVariables(const std::u16string& line, const LineFacts& f, const DeclaredNames& declared,
                  std::vector<Token>& tokens) {
  for (const std::string_view written : {f.declared(), f.assigned()}) {
    if (written.empty()) continue;
    const std::vector<Span> spans = VariableSpans(line, f, Upper(written), {});
    // The name a declaration or an assignment writes comes first after the keyword.
    if (!spans.empty()) {
      tokens.push_back({spans.front().first, spans.front().second - spans.front().first, kVariable,
                        written == f.declared() ? kDeclaration : 0});
    }
  }
  const std::string upper = Upper(ScriptBytes(line));
  for (std::size_t open = upper.find("%%"); open != std::string::npos;) {
    const std::size_t close = upper.find("%%", open + 2);
    if (close == std::string::npos) break;
    if (declared.all.contains(upper.substr(open + 2, close - open - 2))) {
      tokens.push_back({open + 2, close - open - 2, kVariable, 0});
    }
    open = upper.find("%%", close + 2);
  }
}

}  // namespace

json LanguageServer::SemanticTokensLegend() {
  return {{"tokenTypes", {"keyword", "comment", "function", "variable"}},
          {"tokenModifiers", {"declaration", "deprecated"}}};
}

json LanguageServer::SemanticTokens(const json& params) const {
  const Document& document = DocumentOf(params);
  DeclaredNames declared;
  for (const LineFacts& f : document.facts) declared.Add(f);
  std::vector<std::uint32_t> data;
  std::size_t lastLine = 0;
  std::size_t lastStart = 0;
  for (std::size_t i = 0; i < document.facts.size(); ++i) {
    const std::u16string& line = document.text.Lines()[i];
    const LineFacts& f = document.facts[i];
    std::vector<Token> tokens;
    const ColourRule colour = ColourRuleForLine(line);
    for (const ColourSpan& span : colour.spans) {
      if (span.colour == SpanColour::WindowText || span.length <= 0) continue;
      const auto start = static_cast<std::size_t>(span.start);
      const auto length = static_cast<std::size_t>(span.length);
      if (colour.kind == ColourKind::Comment) {
        tokens.push_back({start, length, kComment, 0});
      } else if (colour.kind == ColourKind::Label) {
        tokens.push_back({start, length, kLabel, kDeclaration});
      } else if (colour.kind == ColourKind::Command) {
        const bool deprecated =
            f.kind == LineFacts::Kind::Statement && StatementFor(f.command) == nullptr;
        tokens.push_back({start, length, kKeyword, deprecated ? kDeprecated : 0});
      }
    }
    if (Is(f.command, StatementId::Goto) && f.nameEnd > f.nameStart) {
      tokens.push_back({f.nameStart, f.nameEnd - f.nameStart, kLabel, 0});
    }
    if (f.kind == LineFacts::Kind::Statement) AddVariables(line, f, declared, tokens);
    std::sort(tokens.begin(), tokens.end());
    std::size_t covered = 0;  // tokens never overlap
    for (const Token& t : tokens) {
      if (t.start < covered) continue;
      covered = t.start + t.length;
      data.push_back(static_cast<std::uint32_t>(i - lastLine));
      data.push_back(static_cast<std::uint32_t>(i == lastLine ? t.start - lastStart : t.start));
      data.push_back(static_cast<std::uint32_t>(t.length));
      data.push_back(static_cast<std::uint32_t>(t.type));
      data.push_back(static_cast<std::uint32_t>(t.modifiers));
      lastLine = i;
      lastStart = t.start;
    }
  }
  return {{"data", std::move(data)}};
}
