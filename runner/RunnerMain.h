#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "script/ExitCodes.h"

// Vxexec.exe SCRIPT [FILE...]: runs the script with the files as its parameters, logging to
// "<script name>.History.Txt" beside it and to `out`; returns one of the runner's exit codes.
// `arguments` excludes the program's name.
int RunnerMain(const std::vector<std::string>& arguments, std::FILE* input, std::FILE* out,
               std::FILE* err);
