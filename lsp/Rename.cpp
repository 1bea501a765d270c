// Rename of labels and variables. Labels and variables are the script's as the runner takes it
// in, includes and all, so a rename edits every open document of the include group; one that
// the name's definition is in no open document of is refused, as it would leave the script
// broken.
#include <algorithm>
#include <optional>

#include "lsp/LanguageServer.h"
#include "lsp/Protocol.h"
#include "lsp/ScriptNames.h"
#include "script/ScriptFile.h"
#include "std/CodePage1252.h"

using lsp::Get;
using lsp::kRequestFailed;
using lsp::LineEdit;
using lsp::ProtocolError;
using lsp::Range;
using lsp::Upper;
using nlohmann::json;

namespace {

// What stands at the cursor: a label or a variable, upper-cased, and where its name is written.
struct Target {
  bool label = false;
  std::string name;
  std::size_t line = 0;
  Span span;
};

std::string Text(const std::u16string& line, Span span) {
  return Utf8FromUtf16(std::u16string_view(line).substr(span.first, span.second - span.first));
}

bool Within(std::size_t character, Span span) {
  return character >= span.first && character <= span.second;
}

// Why `name` cannot be the new name, or nothing when it can.
std::optional<std::string> NameFault(const std::u16string& name, bool label) {
  if (name.empty()) return "the new name is empty";
  for (const char16_t c : name) {
    if (!UnicodeToCp1252(c)) return "the new name holds a character a script cannot hold";
    if (label && (c <= 32 || c == u'"')) return "a label's name holds no blank and no quote";
    if (!label && !IsNameCharacter(c)) {
      return "a variable's name holds letters, digits and \"_\" only";
    }
  }
  return std::nullopt;
}

// The target at a position of the group's first document: a label, or a variable that the group
// declares.
template <typename Documents>
std::optional<Target> TargetAt(const Documents& group, std::size_t line, std::size_t character) {
  const auto& document = *group.front();
  if (line >= document.facts.size()) return std::nullopt;
  const LineFacts& f = document.facts[line];
  const std::u16string& text = document.text.Lines()[line];
  if (const std::string label = LabelNamed(f);
      !label.empty() && Within(character, {f.nameStart, f.nameEnd})) {
    return Target{true, label, line, {f.nameStart, f.nameEnd}};
  }
  std::size_t start = std::min(character, text.size());
  std::size_t end = start;
  while (start > 0 && IsNameCharacter(text[start - 1])) --start;
  while (end < text.size() && IsNameCharacter(text[end])) ++end;
  if (start == end) return std::nullopt;
  DeclaredNames declared;
  for (const auto* member : group) {
    for (const LineFacts& g : member->facts) declared.Add(g);
  }
  const std::string name = Upper(ScriptBytes(std::u16string_view(text).substr(start, end - start)));
  if (!declared.all.contains(name)) return std::nullopt;
  for (const Span& span : VariableSpans(text, f, name, declared.numbers)) {
    if (span == Span{start, end}) return Target{false, name, line, span};
  }
  return std::nullopt;
}

// The open documents of `uris`, in their order.
template <typename Documents>
auto Members(const Documents& documents, const std::vector<std::string>& uris) {
  std::vector<const typename Documents::mapped_type*> group;
  for (const std::string& uri : uris) group.push_back(&documents.at(uri));
  return group;
}

// Whether a file's lines name the target.
bool Names(const std::string& bytes, const Target& target, const std::set<std::string>& numbers) {
  for (const std::string& raw : SplitScriptBytes(bytes)) {
    const std::u16string line = Cp1252Decode(raw);
    const LineFacts f = AnalyseLine(line, {});
    if (target.label ? LabelNamed(f) == target.name
                     : !VariableSpans(line, f, target.name, numbers).empty()) {
      return true;
    }
  }
  return false;
}

}  // namespace

json LanguageServer::PrepareRename(const json& params) const {
  DocumentOf(params);
  const std::vector<std::string> uris = IncludeGroup(params.at("textDocument").at("uri"));
  const auto group = Members(m_documents, uris);
  const std::optional<Target> target =
      TargetAt(group, Get(params.at("position"), "line"), Get(params.at("position"), "character"));
  if (!target) return nullptr;
  return {{"range", Range(target->line, target->span.first, target->span.second)},
          {"placeholder", Text(group.front()->text.Lines()[target->line], target->span)}};
}

json LanguageServer::Rename(const json& params) const {
  DocumentOf(params);
  const std::vector<std::string> uris = IncludeGroup(params.at("textDocument").at("uri"));
  const auto group = Members(m_documents, uris);
  const std::optional<Target> target =
      TargetAt(group, Get(params.at("position"), "line"), Get(params.at("position"), "character"));
  if (!target) throw ProtocolError(kRequestFailed, "no label or variable here to rename");
  const std::u16string newName = Utf16FromUtf8(params.at("newName").get<std::string>());
  if (const std::optional<std::string> fault = NameFault(newName, target->label)) {
    throw ProtocolError(kRequestFailed, *fault);
  }
  const std::string newUpper = Upper(ScriptBytes(newName));
  const std::string shown = Utf8FromUtf16(newName);
  DeclaredNames declared;
  bool defined = false;
  for (const Document* member : group) {
    for (const LineFacts& f : member->facts) {
      declared.Add(f);
      if (target->label && f.kind == LineFacts::Kind::Label) {
        defined = defined || f.name() == target->name;
        if (f.name() == newUpper && newUpper != target->name) {
          throw ProtocolError(kRequestFailed, "a label " + shown + " is there already");
        }
      }
    }
  }
  if (!target->label) {
    defined = true;  // TargetAt found its declaration
    if (newUpper != target->name && declared.all.contains(newUpper)) {
      throw ProtocolError(kRequestFailed, "a variable " + shown + " is declared already");
    }
  }
  if (!defined) {
    throw ProtocolError(kRequestFailed,
                        "the label is defined in no open document: renaming its "
                        "jumps alone would leave them jumping nowhere");
  }
  // An include read from the disk is not edited: one that names the label or the variable too
  // would be left behind.
  for (const Document* member : group) {
    for (const auto& [key, included] : member->includes) {
      if (included.bytes && Names(*included.bytes, *target, declared.numbers)) {
        throw ProtocolError(kRequestFailed, "the included file " + Cp1252ToUtf8(key.second) +
                                                " names it too and is not open: open it to "
                                                "rename it there as well");
      }
    }
  }
  json changes = json::object();
  for (std::size_t d = 0; d < group.size(); ++d) {
    const Document& member = *group[d];
    json edits = json::array();
    for (std::size_t i = 0; i < member.facts.size(); ++i) {
      const LineFacts& f = member.facts[i];
      if (target->label) {
        if (LabelNamed(f) == target->name)
          edits.push_back(LineEdit(i, f.nameStart, f.nameEnd, shown));
        continue;
      }
      for (const Span& span :
           VariableSpans(member.text.Lines()[i], f, target->name, declared.numbers)) {
        edits.push_back(LineEdit(i, span.first, span.second, shown));
      }
    }
    if (!edits.empty()) changes[uris[d]] = std::move(edits);
  }
  return {{"changes", std::move(changes)}};
}
