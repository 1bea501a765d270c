#pragma once

#include <cstdio>

// Vxcheck [--all] [--dial-entry NAME]... FILE...
// Prints FILE:LINE: <line> for the first faulty line of each file (every faulty line with --all).
// Exit code: 0 all files pass, 1 a faulty line was found, 2 bad usage or an unreadable file.
int VxcheckMain(int argc, const char* const* argv, FILE* out, FILE* err);
