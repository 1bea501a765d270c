#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Writes a whole file: the bytes go to a temporary file beside it, renamed over it once complete,
// so the old file stays whole when the write fails. Returns why it failed, in the system's words
// ("No space left on device"), or nothing when it was written. `executable` adds the execute
// bits.
std::optional<QString> WriteFileWhole(const QString& path, const QByteArray& bytes,
                                      bool executable = false);

// The same, creating the file's folder first; throws PlatformError naming the folder or the file
// that could not be written, and why.
void SaveFileWhole(const QString& path, const QByteArray& bytes, bool executable = false);
