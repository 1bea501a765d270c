// A LET expression, with one variable that the script declared.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runner/Expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const double value =
        EvaluateExpression(text, [](std::string_view name) -> std::optional<double> {
          if (name == "N") return 1e300;
          return std::nullopt;
        });
    if (!std::isfinite(value)) __builtin_trap();  // out of range is an error, never a value
  } catch (const ExpressionError&) {
  }
  return 0;
}
