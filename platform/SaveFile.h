#pragma once

#include <QByteArray>
#include <QString>

// Writes a whole file, creating its folder: the bytes go to a temporary file beside it, renamed
// over it once complete, so the old file stays whole when the write fails. Throws PlatformError
// naming the folder or file that could not be written. `executable` adds the execute bits.
void SaveFileWhole(const QString& path, const QByteArray& bytes, bool executable = false);
