#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Writes lines as a script file: Windows-1252 bytes, passwords scrambled, CR LF after every line.
// The new text goes to a temporary file beside the target, renamed over it once complete, so the
// old file stays whole when the write fails, which throws PlatformError naming the file (or the
// line holding a character the code page cannot hold).
void WriteScriptLines(const QString& path, const QStringList& lines);

// Reads a script file as the editor shows it: its lines from Windows-1252, stored passwords
// restored, joined by "\n". A NUL byte ends the text; `nulLine` (when given) gets its line.
// Throws what ReadFileBytes throws.
QString ReadScriptText(const QString& path, std::optional<size_t>* nulLine = nullptr);
