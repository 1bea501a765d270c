#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The runner's exit codes.
inline constexpr int kExitOk = 0;             // every command succeeded
inline constexpr int kExitCommandFailed = 1;  // a command failed (the run went on)
inline constexpr int kExitScriptError = 2;    // the script was refused before anything ran
inline constexpr int kExitConnectFailed = 3;  // connecting or logging in failed
inline constexpr int kExitUsage = 4;          // no script, or a script that cannot be read

// Vxexec.exe SCRIPT [FILE...]: runs the script with the files as its parameters, logging to
// "<script name>.History.Txt" beside it and to `out`. `arguments` excludes the program's name.
int RunnerMain(const std::vector<std::string>& arguments, std::FILE* input, std::FILE* out,
               std::FILE* err);
