#pragma once

#include <QString>

class Platform;

// Whether the program folder keeps the user's own files (the script library, the Send-To
// launchers): a folder the user can write, unless it lies under /usr. An installed copy there is
// the package's, writable by root alone, and a purge of the package would leave the files behind.
bool ProgramFolderKeepsUserFiles(const QString& programFolder);

// The folder of the script library: "Scripts" in the program folder, or, when the program folder
// does not keep the user's files (an installed copy), "vornex/Scripts" in the user's data folder.
QString ScriptsFolder(const Platform& platform);
