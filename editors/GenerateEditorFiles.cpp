// Writes the keyword-dependent files other editors need for scripts, read from the language's own
// catalogue: the statement words with the terminator the colouring rule needs after each. Usage:
//   GenerateEditorFiles OUTPUT_FOLDER
// writes OUTPUT_FOLDER/syntax/vornex-ftp.xml (KSyntaxHighlighting), vim/syntax/vornexftp.vim and
// vscode/syntaxes/vornex-ftp.tmLanguage.json.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "script/ColourRule.h"
#include "script/StatementCatalogue.h"
#include "std/XmlText.h"

namespace fs = std::filesystem;

namespace {

// A coloured statement word and what must follow it for the colouring rule to take it.
struct StatementWord {
  std::string word;
  char terminator = 0;  // 0: the word alone
};

std::u16string Widen(std::string_view text) { return {text.begin(), text.end()}; }

// Every keyword of the catalogue, as the colouring rule colours it, longest match first (the
// order in which the rule tries them). Fails when the rule does not colour a keyword as the
// catalogue says, or a word holds a character the patterns below do not expect.
bool ReadStatementWords(std::vector<StatementWord>& words) {
  for (const KeywordRow& row : kCatalogue) {
    StatementWord entry{std::string(row.Word()), ColourTerminator(row.colourEnd)};
    for (char c : entry.word) {
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '#')) {
        std::cerr << "unexpected character in \"" << entry.word << "\"\n";
        return false;
      }
    }
    const std::u16string line =
        Widen(entry.word) + (entry.terminator ? std::u16string(1, entry.terminator) : u"");
    const std::u16string_view matched = MatchColourWord(line);
    if (!std::equal(matched.begin(), matched.end(), entry.word.begin(), entry.word.end())) {
      std::cerr << "the colouring rule does not colour \"" << entry.word << "\"\n";
      return false;
    }
    words.push_back(entry);
  }
  std::stable_sort(words.begin(), words.end(), [](const StatementWord& a, const StatementWord& b) {
    return a.word.size() + (a.terminator ? 1 : 0) > b.word.size() + (b.terminator ? 1 : 0);
  });
  return true;
}

// Alternatives for regular expressions of the PCRE kind (KSyntaxHighlighting, Oniguruma).
std::string PcreAlternatives(const std::vector<StatementWord>& words) {
  std::string out;
  for (const StatementWord& w : words) {
    if (!out.empty()) out += '|';
    for (char c : w.word) {
      if (c == '-' || c == '#') out += '\\';
      out += c;
    }
    if (w.terminator == '(')
      out += "(?=\\()";
    else if (w.terminator)
      out += std::string("(?=") + w.terminator + ")";
  }
  return out;
}

// The same for vim's patterns (magic).
std::string VimAlternatives(const std::vector<StatementWord>& words) {
  std::string out;
  for (const StatementWord& w : words) {
    if (!out.empty()) out += "\\|";
    out += w.word;
    if (w.terminator) out += std::string("\\%(") + w.terminator + "\\)\\@=";
  }
  return out;
}

constexpr std::string_view kVariable = "%%[^%\"[:space:]]+%%";
// 0xFF, the stored-password marker, as the editors read it: U+00FF in a Windows-1252 file.
constexpr std::string_view kMarker = "\xC3\xBF";

// `text` with every `placeholder` replaced by `value`.
std::string Replaced(std::string text, std::string_view placeholder, std::string_view value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

constexpr std::string_view kKateTemplate = R"x(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE language>
<!-- Generated from the script language's tables by GenerateEditorFiles: do not edit. -->
<language name="Vornex FTP Script" section="Scripts" version="1" kateversion="5.0"
          extensions="*.ftp;*.FTP" mimetype="application/x-ftp-scripts" casesensitive="0"
          author="Vornex Textorin developers" license="Proprietary">
  <highlighting>
    <contexts>
      <context name="Line" attribute="Normal Text" lineEndContext="#stay">
        <DetectSpaces/>
        <DetectChar char=";" firstNonSpace="true" attribute="Comment" context="Comment"/>
        <DetectChar char=":" firstNonSpace="true" attribute="Label" context="Label"/>
        <RegExpr String="(?:@WORDS@)" insensitive="true" firstNonSpace="true" attribute="Statement"/>
        <DetectChar char="@MARKER@" attribute="Stored Password" context="Stored Password"/>
        <DetectChar char="&quot;" attribute="String" context="String"/>
        <RegExpr String="@VARIABLE@" attribute="Variable"/>
      </context>
      <context name="Comment" attribute="Comment" lineEndContext="#pop"/>
      <context name="Label" attribute="Label" lineEndContext="#pop"/>
      <context name="String" attribute="String" lineEndContext="#pop">
        <DetectChar char="@MARKER@" attribute="Stored Password" context="Stored Password"/>
        <RegExpr String="@VARIABLE@" attribute="Variable"/>
        <DetectChar char="&quot;" attribute="String" context="#pop"/>
      </context>
      <context name="Stored Password" attribute="Stored Password" lineEndContext="#pop">
        <DetectChar char="@MARKER@" attribute="Stored Password" context="#pop"/>
      </context>
    </contexts>
    <itemDatas>
      <itemData name="Normal Text" defStyleNum="dsNormal"/>
      <itemData name="Comment" defStyleNum="dsComment"/>
      <itemData name="Label" defStyleNum="dsFunction" bold="true"/>
      <itemData name="Statement" defStyleNum="dsKeyword"/>
      <itemData name="String" defStyleNum="dsString"/>
      <itemData name="Variable" defStyleNum="dsVariable"/>
      <itemData name="Stored Password" defStyleNum="dsSpecialString"/>
    </itemDatas>
  </highlighting>
  <general>
    <comments>
      <comment name="singleLine" start=";"/>
    </comments>
    <keywords casesensitive="0"/>
  </general>
</language>
)x";

std::string KateDefinition(const std::vector<StatementWord>& words) {
  std::string out =
      Replaced(std::string(kKateTemplate), "@WORDS@", EscapeXml(PcreAlternatives(words), true));
  out = Replaced(out, "@VARIABLE@", EscapeXml(kVariable, true));
  return Replaced(out, "@MARKER@", kMarker);
}

constexpr std::string_view kVimTemplate = R"x(" Vim syntax file for Vornex FTP scripts (*.ftp).
" Generated from the script language's tables by GenerateEditorFiles: do not edit.
if exists("b:current_syntax")
  finish
endif

syntax case ignore
syntax match vornexftpStatement "^\s*\zs\%(@WORDS@\)"
syntax match vornexftpVariable /%%[^%" \t]\+%%/
syntax region vornexftpStored start="\%xff" end="\%xff" end="$" oneline
syntax region vornexftpString start=+"+ end=+"+ end=+$+ oneline contains=vornexftpVariable,vornexftpStored
syntax match vornexftpLabel "^\s*:.*$"
syntax match vornexftpComment "^\s*;.*$"

highlight default link vornexftpComment Comment
highlight default link vornexftpLabel Label
highlight default link vornexftpStatement Statement
highlight default link vornexftpString String
highlight default link vornexftpVariable Identifier
highlight default link vornexftpStored Special

let b:current_syntax = "vornexftp"
)x";

std::string VimSyntax(const std::vector<StatementWord>& words) {
  return Replaced(std::string(kVimTemplate), "@WORDS@", VimAlternatives(words));
}

std::string TextMateGrammar(const std::vector<StatementWord>& words) {
  const std::string variable(kVariable);
  const std::string marker(kMarker);
  const nlohmann::json variableRule = {{"name", "variable.other.vornex-ftp"}, {"match", variable}};
  const nlohmann::json storedRule = {{"name", "string.other.stored-password.vornex-ftp"},
                                     {"match", marker + "[^" + marker + "]*(?:" + marker + "|$)"}};
  nlohmann::json grammar = {
      {"$comment", "Generated from the script language's tables by GenerateEditorFiles."},
      {"name", "Vornex FTP Script"},
      {"scopeName", "source.vornex-ftp"},
      {"fileTypes", {"ftp"}},
      {"patterns",
       {{{"name", "comment.line.semicolon.vornex-ftp"}, {"match", "^[ \\t]*;.*$"}},
        {{"name", "entity.name.label.vornex-ftp"}, {"match", "^[ \\t]*:.*$"}},
        {{"match", "(?i)^[ \\t]*(" + PcreAlternatives(words) + ")"},
         {"captures", {{"1", {{"name", "keyword.other.statement.vornex-ftp"}}}}}},
        storedRule,
        {{"name", "string.quoted.double.vornex-ftp"},
         {"begin", "\""},
         {"end", "\"|$"},
         {"patterns", {storedRule, variableRule}}},
        variableRule}}};
  return grammar.dump(2) + "\n";
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  const fs::path partial = path.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "cannot write " << partial << "\n";
      return false;
    }
  }
  fs::rename(partial, path, error);
  if (error) {
    std::cerr << "cannot write " << path << ": " << error.message() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: GenerateEditorFiles OUTPUT_FOLDER\n";
    return 2;
  }
  std::vector<StatementWord> words;
  if (!ReadStatementWords(words)) return 1;
  const fs::path out = argv[1];
  const bool written =
      WriteFile(out / "syntax" / "vornex-ftp.xml", KateDefinition(words)) &&
      WriteFile(out / "vim" / "syntax" / "vornexftp.vim", VimSyntax(words)) &&
      WriteFile(out / "vscode" / "syntaxes" / "vornex-ftp.tmLanguage.json", TextMateGrammar(words));
  return written ? 0 : 1;
}
