#pragma once

// The exit codes of the command-line programs that share the script language.

// Vxexec.exe, the runner.
inline constexpr int kExitOk = 0;             // every command succeeded
inline constexpr int kExitCommandFailed = 1;  // a command failed (the run went on)
inline constexpr int kExitScriptError = 2;    // the script was refused before anything ran
inline constexpr int kExitConnectFailed = 3;  // connecting or logging in failed
inline constexpr int kExitUsage = 4;          // no script, or a script that cannot be read
inline constexpr int kExitStopped = 5;        // stopped by SIGINT, SIGTERM or SIGHUP

// What a runner's exit code means, in a few words.
constexpr const char* ExitCodeText(int code) {
  switch (code) {
    case kExitOk:
      return "every command succeeded";
    case kExitCommandFailed:
      return "a command failed";
    case kExitScriptError:
      return "a script error: nothing was run";
    case kExitConnectFailed:
      return "connecting or logging in failed";
    case kExitUsage:
      return "no script, or a script that cannot be read";
    case kExitStopped:
      return "stopped before its end";
    default:
      return "an exit code the runner does not give";
  }
}

// Vxcheck, the syntax checker.
inline constexpr int kCheckPassed = 0;      // every file passes
inline constexpr int kCheckFoundFault = 1;  // a faulty line was found
inline constexpr int kCheckUsage = 2;       // bad usage, or a file that cannot be read
