#pragma once

#include <QString>

// Whether a document's path names a file: not empty once blanks and control characters are
// trimmed from both ends. The commands that hand a script to the desktop need one.
bool IsSavedScriptPath(const QString& path);
