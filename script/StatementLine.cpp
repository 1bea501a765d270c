#include "script/StatementLine.h"

#include "script/ScriptArgs.h"

RefusedValue::RefusedValue(std::string field, std::string reason)
    : std::runtime_error(field + " cannot go into the script: " + reason),
      m_field(std::move(field)),
      m_reason(std::move(reason)) {}

namespace {

// One pair of quotes around text that holds no other: the user's own quoting, kept as typed.
bool WrappedWhole(std::string_view value) {
  return value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
         value.substr(1, value.size() - 2).find('"') == std::string_view::npos;
}

std::string Written(const ScriptValue& v) {
  if (const std::optional<std::string> fault = ValueFault(v.value, v.form)) {
    throw RefusedValue(std::string(v.field), *fault);
  }
  std::string text;
  text.reserve(v.before.size() + v.value.size() + v.after.size() + 2);
  text.append(v.before).append(v.value).append(v.after);
  switch (v.form) {
    case ValueForm::Quoted:
    case ValueForm::SettingQuoted:
      return "\"" + text + "\"";
    case ValueForm::AsTyped:
    case ValueForm::Bare:
      break;
  }
  return text;
}

}  // namespace

std::optional<std::string> ValueFault(std::string_view value, ValueForm form) {
  if (value.find('\r') != std::string_view::npos) return "it holds a line break (CR)";
  if (value.find('\n') != std::string_view::npos) return "it holds a line break (LF)";
  if (value.find('\0') != std::string_view::npos) return "it holds a NUL character";
  switch (form) {
    case ValueForm::Quoted:
      if (value.find('"') != std::string_view::npos && !WrappedWhole(value)) {
        return "it holds a double quote, which would end its argument";
      }
      break;
    case ValueForm::AsTyped:
      if (SplitArguments(value).size() != 1) return "it does not read as one quoted argument";
      break;
    case ValueForm::SettingQuoted:
    case ValueForm::Bare:
      break;
  }
  return std::nullopt;
}

namespace {

template <typename Arguments>
std::string Joined(std::string_view head, const Arguments& arguments) {
  std::string line(head);
  for (const ScriptValue& argument : arguments) line.append(" ").append(Written(argument));
  return line;
}

}  // namespace

std::string StatementLine(std::string_view head, std::initializer_list<ScriptValue> arguments) {
  return Joined(head, arguments);
}

std::string StatementLine(std::string_view head, const std::vector<ScriptValue>& arguments) {
  return Joined(head, arguments);
}

std::string SettingLine(std::string_view keyword, const ScriptValue& value) {
  return std::string(keyword) + "=" + Written(value);
}

std::string LabelLine(const ScriptValue& name) { return ":" + Written(name); }
