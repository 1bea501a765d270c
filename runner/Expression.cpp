#include "runner/Expression.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace {

class Parser {
 public:
  Parser(std::string_view text, const VariableValue& variable) : m_text(text), m_var(variable) {}

  double Parse() {
    const double value = Sum();
    Skip();
    if (m_at != m_text.size()) Fail("unexpected \"" + std::string(m_text.substr(m_at)) + "\"");
    if (!std::isfinite(value)) Fail("the result is out of range");
    return value;
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw ExpressionError("cannot compute \"" + std::string(m_text) + "\": " + why);
  }

  void Skip() {
    while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at]))) ++m_at;
  }

  bool Take(char c) {
    Skip();
    if (m_at < m_text.size() && m_text[m_at] == c) {
      ++m_at;
      return true;
    }
    return false;
  }

  double Sum() {
    double value = Product();
    for (;;) {
      if (Take('+')) {
        value += Product();
      } else if (Take('-')) {
        value -= Product();
      } else {
        return value;
      }
    }
  }

  double Product() {
    double value = Unary();
    for (;;) {
      if (Take('*')) {
        value *= Unary();
      } else if (Take('/')) {
        const double divisor = Unary();
        if (divisor == 0) Fail("division by zero");
        value /= divisor;
      } else {
        return value;
      }
    }
  }

  // Every nesting (a sign, a parenthesis) goes through here, so the depth bound holds for all.
  double Unary() {
    if (++m_depth > kMaxExpressionDepth) {
      Fail("it is nested more than " + std::to_string(kMaxExpressionDepth) + " deep");
    }
    double value = 0;
    if (Take('-')) {
      value = -Unary();
    } else if (Take('+')) {
      value = Unary();
    } else {
      value = Primary();
    }
    --m_depth;
    return value;
  }

  double Primary() {
    Skip();
    if (Take('(')) {
      const double value = Sum();
      if (!Take(')')) Fail("a \")\" is missing");
      return value;
    }
    if (m_at >= m_text.size()) Fail("a value is missing");
    const char c = m_text[m_at];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      double value = 0;
      const char* begin = m_text.data() + m_at;
      const auto [end, error] = std::from_chars(begin, m_text.data() + m_text.size(), value);
      if (error == std::errc::result_out_of_range) {
        Fail("the number " + std::string(begin, end) + " is out of range");
      }
      if (error != std::errc()) Fail("\"" + std::string(1, c) + "\" is not a number");
      m_at += static_cast<std::size_t>(end - begin);
      return value;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = m_at;
      while (m_at < m_text.size() &&
             (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_')) {
        ++m_at;
      }
      const std::string_view name = m_text.substr(start, m_at - start);
      if (const std::optional<double> value = m_var(name)) return *value;
      Fail("there is no number variable \"" + std::string(name) + "\"");
    }
    Fail("unexpected \"" + std::string(1, c) + "\"");
  }

  std::string_view m_text;
  const VariableValue& m_var;
  std::size_t m_at = 0;
  int m_depth = 0;
};

}  // namespace

double EvaluateExpression(std::string_view text, const VariableValue& variable) {
  return Parser(text, variable).Parse();
}
