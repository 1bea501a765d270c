#pragma once

#include <string>

// A desktop notification through org.freedesktop.Notifications on the user's session bus, for
// runs that nobody watches in a terminal or the editor (a file manager's Send-To entry, a
// standalone program). Only a bus the user already has is used: without DBUS_SESSION_BUS_ADDRESS
// or $XDG_RUNTIME_DIR/bus nothing is started. Returns false, having shown nothing, when no bus
// or notification service answers within `timeoutMs`; it never waits longer. The texts may hold
// any byte and any markup character: both are shown as text (std/NoticeText.h).
bool ShowDesktopNotice(const std::string& summary, const std::string& body, int timeoutMs = 2000);
