#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/Outcome.h"

class RunLog;

// The names a script's texts use as %%NAME%%: its variables, the run's parameters (PARAM1...,
// and ALLPAR and NAMEPAR while ALLPARAMS repeats a statement). The values of the names that feed
// a password are handed to the log's secrets whenever they are set.
class Variables {
 public:
  enum class Type { Text, Whole, Real };

  Variables(std::vector<std::string> parameters, const std::set<std::string>& secretNames,
            RunLog& log);

  const std::vector<std::string>& Parameters() const { return m_parameters; }
  bool IsSecret(std::string_view upperName) const;

  // The value of a name; nothing for an unknown one. ENV:NAME is the environment variable NAME
  // and FILE:PATH the text of that file (without a final line end), both masked in the log from
  // then on. Throws for a parameter number out of range, a missing variable or an unreadable file.
  std::optional<std::string> Lookup(std::string_view name) const;
  // The text with every known %%NAME%% replaced.
  std::string Expand(std::string_view text) const;

  void Declare(Type type, const std::string& name);
  // Sets a declared variable; a number's text is evaluated as an expression. The outcome's note
  // shows a number's value, unless it is secret.
  Outcome Assign(const std::string& upperName, const std::string& value);

  // The file that ALLPARAMS's current round works on, or none between rounds.
  void SetCurrentParameter(const std::string* fullPath);
  std::string CurrentName() const { return m_namePar.value_or(""); }

 private:
  static std::string ExternalSecret(std::string_view name);

  struct Variable {
    Type type = Type::Text;
    std::string text;
    double number = 0;
  };
  std::vector<std::string> m_parameters;
  const std::set<std::string>& m_secretNames;
  RunLog& m_log;
  std::map<std::string, Variable> m_variables;  // by upper-case name
  std::optional<std::string> m_allPar;
  std::optional<std::string> m_namePar;
};
