#pragma once

#include <string>

// What a statement did: nothing to report, or why it failed.
struct Outcome {
  bool ok = true;
  std::string detail;      // a note for the log; for a failure, the reason
  bool transient = false;  // a failure that trying again may mend (RemoteError::Transient)
  static Outcome Ok(std::string note = {}) { return {true, std::move(note), false}; }
  static Outcome Fail(std::string why, bool transient = false) {
    return {false, std::move(why), transient};
  }
};
