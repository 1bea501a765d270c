#pragma once

#include <chrono>
#include <string>
#include <vector>

// Commands sent ahead on an FTP control connection that libcurl keeps between its operations:
// all of them in one write, then one complete reply read for each, so that commands which need
// no data connection cost one round trip together rather than one each. The connection must be
// idle (no reply pending) and in plain text; afterwards it is idle again, unless this throws.
//
// Returns the final line of each reply ("250 Renamed"), in order. Throws RemoteError (a passing
// failure) when the connection closes, a reply does not come within `timeout`, or what comes is
// no FTP reply, a preliminary one (1xx: these commands open no transfer), a reply no command
// asked for (one waiting before the commands go, or more replies than commands) or longer than
// any reply has reason to be; RunStopped when a stop is asked for while waiting. After a throw
// the connection is not to be used again.
std::vector<std::string> SendCommandsAhead(int socket, const std::vector<std::string>& commands,
                                           std::chrono::milliseconds timeout);
