#pragma once

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Lines of script written from values that a user typed or that came from outside (a chosen
// file's name, a dial-up entry), so that no value can end its line, add a statement, or add an
// argument: a value that cannot be written as the language reads it is refused, never altered.

// A value refused for a line, with the field it came from (as the user knows it: "\"FTP Host:\" on
// the Host page") and why; what() says both.
class RefusedValue : public std::runtime_error {
 public:
  RefusedValue(std::string field, std::string reason);
  const std::string& Field() const { return m_field; }
  const std::string& Reason() const { return m_reason; }

 private:
  std::string m_field;
  std::string m_reason;
};

// How a value stands in its line.
enum class ValueForm {
  // In double quotes of its own: the runner ends a quoted argument at the next quote, so no quote
  // may stand inside. A value wrapped whole in one pair of quotes of its own is written as typed
  // (the doubled quotes the generated scripts have always had for it).
  Quoted,
  // As the user typed it, quotes and all (a folder already in quotes): it must read back as
  // exactly one argument.
  AsTyped,
  // A setting's value in double quotes: the runner reads it up to the last quote of the line, so
  // quotes inside are kept.
  SettingQuoted,
  // A setting's value without quotes ("Timeout=60"), or a label's name: taken as it stands.
  Bare,
};

struct ScriptValue {
  std::string_view field;  // named when the value is refused
  std::string_view value;
  ValueForm form = ValueForm::Quoted;
  // Fixed text of the same argument around the value ("Unable to send to '" ... "' !").
  std::string_view before = {};
  std::string_view after = {};
};

// Why `value` cannot stand in its line in `form`: a CR, LF or NUL in any form; a quote inside a
// quoted argument; an as-typed argument that reads back as more or less than one. Nothing when it
// can. The checks are on bytes that every text of the project shares (Windows-1252 and UTF-8
// alike); line separators that only Unicode has are the caller's to refuse where it converts.
std::optional<std::string> ValueFault(std::string_view value, ValueForm form);

// `head` (the keyword, with any indentation: " Goto") followed by each argument after one blank.
// Throws RefusedValue for the first argument that cannot be written.
std::string StatementLine(std::string_view head, std::initializer_list<ScriptValue> arguments);
std::string StatementLine(std::string_view head, const std::vector<ScriptValue>& arguments);

// `keyword` "=" and the value, in quotes unless its form is Bare. Throws RefusedValue.
std::string SettingLine(std::string_view keyword, const ScriptValue& value);

// ":" and the label's name. Throws RefusedValue.
std::string LabelLine(const ScriptValue& name);
