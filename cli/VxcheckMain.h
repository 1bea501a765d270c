#pragma once

#include <cstdio>

// Vxcheck [--all] [--runner] [--format F] [--dial-entry NAME]... [--stdin-name NAME] FILE...
// Prints FILE:LINE: <line> for the first faulty line of each file (every faulty line with --all);
// a folder is walked for *.ftp files, "-" is read from `in`.
// Exit code: 0 all files pass, 1 a faulty line was found, 2 bad usage or an unreadable file.
int VxcheckMain(int argc, const char* const* argv, FILE* out, FILE* err, FILE* in = stdin);
