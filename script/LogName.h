#pragma once

#include <string>
#include <string_view>

// The log a run leaves beside a script: everything from the last dot of the file name (never of
// a folder) is replaced by ".History.Txt"; a name without a dot gets it appended. Both "/" and
// "\" separate folders.
std::string ScriptLogName(std::string_view scriptPath);
