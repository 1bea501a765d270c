#pragma once

#include <QString>

// Whether a file name is that of one of the program's own files in its folder (the editor, the
// runner, the stubs...), compared without regard to case: no file the editor makes for the user
// (a Send-To launcher, a standalone program) may take such a name there.
bool IsProgramFile(const QString& fileName);
