#include "script/Condition.h"

#include <vector>

#include "script/ScriptArgs.h"
#include "std/TrimControl.h"

namespace {

// Quoted texts, bare words and the operators "=" and "<>", which need no blanks around them.
std::vector<std::string> ConditionTokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (i < text.size()) {
    if (isBlank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) throw ConditionError("a closing quote is missing");
      tokens.push_back("\"" + std::string(text.substr(i + 1, close - i - 1)));
      i = close + 1;
    } else if (text.substr(i, 2) == "<>") {
      tokens.emplace_back("<>");
      i += 2;
    } else if (text[i] == '=') {
      tokens.emplace_back("=");
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !isBlank(text[i]) && text[i] != '=' && text[i] != '"' &&
             text.substr(i, 2) != "<>") {
        ++i;
      }
      tokens.emplace_back(text.substr(start, i - start));
    }
  }
  return tokens;
}

// A token's text: quoted ones lose their marker.
std::string TokenText(const std::string& token) {
  return !token.empty() && token.front() == '"' ? token.substr(1) : token;
}

bool ExistenceTest(std::string_view text, std::string_view keyword, Condition& out) {
  if (!StartsWithNoCase(text, keyword)) return false;
  const std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || close < keyword.size()) {
    throw ConditionError("the \")\" of " + std::string(keyword) + " is missing");
  }
  if (!TrimControl(text.substr(close + 1)).empty()) {
    throw ConditionError("unexpected text after " + std::string(keyword) + "...)");
  }
  const std::vector<std::string> args =
      SplitArguments(text.substr(keyword.size(), close - keyword.size()));
  if (args.size() != 1) throw ConditionError(std::string(keyword) + " needs one path");
  out.left = args.front();
  return true;
}

}  // namespace

Condition ParseCondition(std::string_view text) {
  text = TrimControl(text);
  // The closing THEN is optional.
  if (text.size() >= 4 && EqualsNoCase(text.substr(text.size() - 4), "THEN") &&
      (text.size() == 4 || static_cast<unsigned char>(text[text.size() - 5]) <= 32 ||
       text[text.size() - 5] == '"' || text[text.size() - 5] == ')')) {
    text = TrimControl(text.substr(0, text.size() - 4));
  }
  Condition c;
  if (StartsWithNoCase(text, "NOT ") || StartsWithNoCase(text, "NOT\t")) {
    c.negate = true;
    text = TrimControl(text.substr(4));
  }
  if (text.empty()) throw ConditionError("the condition is missing");
  if (ExistenceTest(text, "REMOTE-EXISTS(", c)) {
    c.kind = Condition::Kind::RemoteExists;
    return c;
  }
  if (ExistenceTest(text, "LOCAL-EXISTS(", c)) {
    c.kind = Condition::Kind::LocalExists;
    return c;
  }
  const std::vector<std::string> tokens = ConditionTokens(text);
  if (tokens.size() == 1 && EqualsNoCase(TokenText(tokens[0]), "success")) {
    c.kind = Condition::Kind::Success;
    return c;
  }
  if (tokens.size() == 3 && (tokens[1] == "=" || tokens[1] == "<>")) {
    c.kind = tokens[1] == "=" ? Condition::Kind::Equal : Condition::Kind::NotEqual;
    c.left = TokenText(tokens[0]);
    c.right = TokenText(tokens[2]);
    return c;
  }
  throw ConditionError("\"" + std::string(text) +
                       "\" is not a condition (success, REMOTE-EXISTS(...), LOCAL-EXISTS(...) or "
                       "a comparison with = or <>)");
}
