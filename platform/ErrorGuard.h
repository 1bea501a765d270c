#pragma once

#include <functional>

#include "platform/Prompter.h"

// The application's general error handler: every command runs through it, so an error of a file
// or shell operation ends the command with an error box and never reaches the event loop.
// Returns false when the command ended with an error.
bool RunGuarded(Prompter& prompter, const std::function<void()>& command);
