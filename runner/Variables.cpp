#include "runner/Variables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "runner/Expression.h"
#include "runner/Outcome.h"
#include "runner/RunLog.h"
#include "script/ScriptArgs.h"
#include "std/TrimControl.h"

namespace {

std::string FormatNumber(double value, bool whole) {
  char buffer[64];
  if (whole) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
  }
  return buffer;
}

}  // namespace

Variables::Variables(std::vector<std::string> parameters, const std::set<std::string>& secretNames,
                     RunLog& log)
    : m_parameters(std::move(parameters)), m_secretNames(secretNames), m_log(log) {
  const bool allSecret = IsSecret("ALLPAR") || IsSecret("NAMEPAR");
  for (std::size_t i = 0; i < m_parameters.size(); ++i) {
    if (allSecret || IsSecret("PARAM" + std::to_string(i + 1))) m_log.AddSecret(m_parameters[i]);
  }
}

bool Variables::IsSecret(std::string_view upperName) const {
  return m_secretNames.contains(std::string(upperName));
}

std::optional<std::string> Variables::Lookup(std::string_view name) const {
  const std::string upper = AsciiUpperCopy(name);
  if (const auto it = m_variables.find(upper); it != m_variables.end()) {
    const Variable& v = it->second;
    if (v.type == Type::Text) return v.text;
    return FormatNumber(v.number, v.type == Type::Whole);
  }
  if (upper.rfind("PARAM", 0) == 0 && upper.size() > 5 &&
      upper.find_first_not_of("0123456789", 5) == std::string::npos) {
    if (upper.size() > 5 + 9) {
      throw std::runtime_error("%%" + std::string(name) + "%% names no parameter: the number is " +
                               "out of range");
    }
    const std::size_t n = std::stoul(upper.substr(5));
    return n >= 1 && n <= m_parameters.size() ? m_parameters[n - 1] : std::string();
  }
  if (upper == "ALLPAR" && m_allPar) return *m_allPar;
  if (upper == "NAMEPAR" && m_namePar) return *m_namePar;
  // A secret kept outside the script: %%ENV:NAME%% and %%FILE:/path%%, read when used, and
  // masked from then on wherever it would show.
  if (upper.rfind("ENV:", 0) == 0 || upper.rfind("FILE:", 0) == 0) {
    const std::string secret = ExternalSecret(name);
    m_log.AddSecret(secret);
    return secret;
  }
  return std::nullopt;
}

std::string Variables::ExternalSecret(std::string_view name) {
  const bool environment = AsciiUpperCopy(name.substr(0, 4)) == "ENV:";
  const std::string source(name.substr(environment ? 4 : 5));
  if (environment) {
    const char* value = source.empty() ? nullptr : std::getenv(source.c_str());
    if (value == nullptr) {
      throw std::runtime_error("%%ENV:" + source + "%%: the environment has no variable " + source);
    }
    return value;
  }
  // A secret file is small; a larger one, or anything but a regular file, is refused.
  constexpr std::uintmax_t kLargestSecret = 64 << 10;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(source, ec) ||
      std::filesystem::file_size(source, ec) > kLargestSecret || ec) {
    throw std::runtime_error("%%FILE:" + source + "%%: no readable file of at most 64 KB there");
  }
  std::ifstream in(source, std::ios::binary);
  std::string value((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    throw std::runtime_error("%%FILE:" + source + "%%: the file cannot be read");
  }
  // The line end that editors and `echo` put after the secret is no part of it.
  if (!value.empty() && value.back() == '\n') value.pop_back();
  if (!value.empty() && value.back() == '\r') value.pop_back();
  return value;
}

std::string Variables::Expand(std::string_view text) const {
  return Substitute(text, [this](std::string_view name) { return Lookup(name); });
}

void Variables::Declare(Type type, const std::string& name) {
  Variable v;
  v.type = type;
  m_variables[AsciiUpperCopy(name)] = v;
}

Outcome Variables::Assign(const std::string& name, const std::string& value) {
  Variable& variable = m_variables[name];
  // The value of a variable that feeds a password is masked from here on.
  const bool secret = IsSecret(name);
  if (secret) m_log.AddSecret(value);
  if (variable.type == Type::Text) {
    variable.text = value;
    return Outcome::Ok();
  }
  try {
    const double n =
        EvaluateExpression(value, [this](std::string_view used) -> std::optional<double> {
          const auto it = m_variables.find(AsciiUpperCopy(used));
          if (it == m_variables.end() || it->second.type == Type::Text) return std::nullopt;
          return it->second.number;
        });
    // A whole number is kept as a 64-bit integer; anything beyond that range is refused.
    if (variable.type == Type::Whole && !(std::fabs(n) < 9.2e18)) {
      return Outcome::Fail("\"" + value + "\" is out of the range of a whole number");
    }
    variable.number = variable.type == Type::Whole ? std::trunc(n) : n;
  } catch (const ExpressionError& e) {
    return Outcome::Fail(e.what());
  }
  const std::string shown = FormatNumber(variable.number, variable.type == Type::Whole);
  if (secret) {
    m_log.AddSecret(shown);
    return Outcome::Ok();
  }
  return Outcome::Ok("= " + shown);
}

void Variables::SetCurrentParameter(const std::string* fullPath) {
  if (fullPath == nullptr) {
    m_allPar.reset();
    m_namePar.reset();
    return;
  }
  m_allPar = *fullPath;
  m_namePar = std::filesystem::path(*fullPath).filename().string();
}
