#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Whether a routing table in the form of /proc/net/route holds a default route that is up.
bool HasDefaultRoute(std::string_view routeTable);
// Whether this machine is online: it has a default route.
bool IsOnline();

// The dial-up link DIAL started: pppd for a peer, kept in the foreground so that HANGUP can end
// it. The password goes to pppd through a pipe, never on its command line.
class DialUpLink {
 public:
  ~DialUpLink();
  // Starts "pppd call PEER" and waits up to `timeoutSeconds` for a default route. Returns an
  // empty text on success, else why it failed (and pppd is stopped again).
  std::string Dial(const std::string& peer, const std::string& user, const std::string& password,
                   int timeoutSeconds);
  // Ends the link DIAL started; false when there was none.
  bool HangUp();
  bool Active() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};
