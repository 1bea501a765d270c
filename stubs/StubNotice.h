#pragma once

// For the stubs, which use the standard library only: a desktop notification through GLib's
// gdbus tool, for the one failure the runner cannot report itself (a runner that cannot be
// started). Without gdbus or a notification service nothing is shown; it waits at most a few
// seconds.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <string>

extern char** environ;

// A text as a GVariant string literal, so that gdbus never reads it as another value.
inline std::string GVariantString(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + '"';
}

inline void NotifyThroughGdbus(const std::string& summary, const std::string& body) {
  const std::string summaryLiteral = GVariantString(summary);
  const std::string bodyLiteral = GVariantString(body);
  const char* arguments[] = {"gdbus",
                             "call",
                             "--session",
                             "--timeout",
                             "3",
                             "--dest",
                             "org.freedesktop.Notifications",
                             "--object-path",
                             "/org/freedesktop/Notifications",
                             "--method",
                             "org.freedesktop.Notifications.Notify",
                             "--",
                             "\"Vornex\"",
                             "0",
                             "\"vornex\"",
                             summaryLiteral.c_str(),
                             bodyLiteral.c_str(),
                             "[]",
                             "{}",
                             "-1",
                             nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", 01 /* O_WRONLY */, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", 01, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "gdbus", &quiet, nullptr, const_cast<char* const*>(arguments), environ) ==
      0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  posix_spawn_file_actions_destroy(&quiet);
}

// The runner could not be started: says so on standard error (as `self`, with `advice`) and in a
// notification titled for `name` (with `noticeAdvice`), for a start that nobody watches.
inline void ReportRunnerNotStarted(const char* self, const std::string& runner,
                                   const std::string& why, const std::string& name,
                                   const std::string& advice, const std::string& noticeAdvice) {
  std::fprintf(stderr, "%s: cannot start the runner %s: %s. %s\n", self, runner.c_str(),
               why.c_str(), advice.c_str());
  NotifyThroughGdbus(name + ": not run",
                     "The runner " + runner + " cannot be started: " + why + ".\n" + noticeAdvice);
}
