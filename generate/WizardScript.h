#pragma once

#include <string>
#include <vector>

// What the script wizard's pages hold when Finish is pressed, as typed (UTF-8).
struct WizardFields {
  std::vector<std::string> description;  // the lines of the free description
  bool doNotDial = false;
  std::string dialEntry;
  std::string dialUser;
  std::string dialPassword;
  std::string host;
  std::string user = "anonymous";
  std::string password;
  std::string port = "21";
  std::string timeout = "60";
  bool useProxy = false;
  std::string proxy;
  std::string proxyPort = "21";
  std::vector<std::string> activities;  // the activity list's lines, as they stand
};

// The script Finish writes: the description as comments, the dial-up and host settings, the
// dial, connect, the activities, disconnect and hang-up, each block closed by "; ------". The
// fields' texts go in as typed, and whether they make sense is the syntax check's job; but a
// field that would end its line (CR, LF, NUL, a Unicode line end) throws RefusedValue naming the
// field. The activity list is script text and goes in unchanged.
std::vector<std::string> WizardScriptLines(const WizardFields& fields);
