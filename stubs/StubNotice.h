#pragma once

// For the stubs, which use the standard library only: a desktop notification through GLib's
// gdbus tool, for the one failure the runner cannot report itself (a runner that cannot be
// started). Without gdbus or a notification service nothing is shown; it waits at most a few
// seconds for each of its two calls. Its texts are sent as the runner's are (std/NoticeText.h).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "std/NoticeText.h"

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

// Calls a method of the notification service through gdbus with `arguments` (the method and
// its values); what gdbus printed (at most 64 KiB), empty when it could not be run or failed.
inline std::string CallNotificationService(const std::vector<const char*>& arguments) {
  std::vector<const char*> command = {"gdbus",
                                      "call",
                                      "--session",
                                      "--timeout",
                                      "3",
                                      "--dest",
                                      "org.freedesktop.Notifications",
                                      "--object-path",
                                      "/org/freedesktop/Notifications",
                                      "--method"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back(nullptr);
  int reply[2];
  if (::pipe2(reply, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, reply[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawnp(&pid, "gdbus", &actions, nullptr,
                                    const_cast<char* const*>(command.data()), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(reply[1]);
  std::string printed;
  if (started) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(reply[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (printed.size() < 65536) printed.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(reply[0]);
  if (!started) return {};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? printed : std::string();
}

// Whether the service reads markup in a notification's body; one that does not say is taken to
// read it, so that the text is escaped. gdbus prints the list as (['body', 'body-markup'],):
// a name holding a quote is printed in double quotes, so only the capability itself matches.
inline bool ServiceReadsBodyMarkup() {
  const std::string printed =
      CallNotificationService({"org.freedesktop.Notifications.GetCapabilities"});
  return printed.empty() || printed.find("'body-markup'") != std::string::npos;
}

inline void NotifyThroughGdbus(const std::string& summary, const std::string& body) {
  const std::string summaryLiteral = GVariantString(NoticeSummary(summary));
  const std::string bodyLiteral = GVariantString(NoticeBody(body, ServiceReadsBodyMarkup()));
  CallNotificationService({"org.freedesktop.Notifications.Notify", "--", "\"Vornex\"", "0",
                           "\"vornex\"", summaryLiteral.c_str(), bodyLiteral.c_str(), "[]", "{}",
                           "-1"});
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
