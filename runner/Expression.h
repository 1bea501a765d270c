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

// Evaluates numbers, variable names, + - * /, unary minus and parentheses. Throws
// ExpressionError for a malformed expression, an unknown name or a division by zero.
double EvaluateExpression(std::string_view text, const VariableValue& variable);
