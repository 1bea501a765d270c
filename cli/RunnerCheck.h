#pragma once

#include <string>
#include <vector>

#include "script/ScriptAnalysis.h"

// What the runner's pre-run check would refuse in the lines of a script file (as read, stored
// passwords still scrambled), and what it would run but
// likely not as meant (a loop that never ends), by the whole-script analysis that vxls uses;
// relative includes are looked for in the file's folder, as the runner looks for them. Faulty
// lines (which CheckScriptFile reports) are left out. By line, then as the analysis found them.
std::vector<Finding> RunnerFindings(std::vector<std::string> lines, const std::string& path,
                                    const std::vector<std::string>& dialEntryNames);
