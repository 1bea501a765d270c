#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class ConditionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The condition of an IF statement: "success" (the last command succeeded), REMOTE-EXISTS("x"),
// LOCAL-EXISTS("x"), or two texts compared with "=" or "<>"; "not" before any of them turns it
// round. Texts are kept as written, so that %%NAME%% is replaced when the condition is tested.
struct Condition {
  enum class Kind { Success, RemoteExists, LocalExists, Equal, NotEqual };
  Kind kind = Kind::Success;
  bool negate = false;
  std::string left;   // the path of an existence test, the left text of a comparison
  std::string right;  // the right text of a comparison
};

// Reads the text between "IF " and an optional closing "THEN". Throws ConditionError.
Condition ParseCondition(std::string_view text);
