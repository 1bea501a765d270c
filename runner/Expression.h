#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class ExpressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of a variable named in an expression; nothing when there is no such variable.
using VariableValue = std::function<std::optional<double>(std::string_view name)>;

inline constexpr int kMaxExpressionDepth = 200;

// Evaluates numbers, variable names, + - * /, unary minus and parentheses. Throws
// ExpressionError for a malformed expression, an unknown name, a division by zero, a number or
// result out of range (infinite or not a number) and nesting deeper than kMaxExpressionDepth.
double EvaluateExpression(std::string_view text, const VariableValue& variable);
