#pragma once

#include <QString>

class Platform;

// The folder of the script library: "Scripts" in the program folder, or, when the program folder
// cannot be written (an installed copy), "vornex/Scripts" in the user's data folder.
QString ScriptsFolder(const Platform& platform);
