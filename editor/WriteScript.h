#pragma once

#include <QString>
#include <QStringList>

// Writes lines as a script file: Windows-1252 bytes, passwords scrambled, CR LF after every line.
// The new text goes to a temporary file beside the target, renamed over it once complete, so the
// old file stays whole when the write fails, which throws PlatformError naming the file (or the
// line holding a character the code page cannot hold).
void WriteScriptLines(const QString& path, const QStringList& lines);
