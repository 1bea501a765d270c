#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The system calls that finish a file, so that tests can make them fail as a dying disk would.
struct FileFinishCalls {
  int (*sync)(int fd);
  int (*close)(int fd);
};
// The system's own.
const FileFinishCalls& SystemFileCalls();

// Writes a whole file: the bytes go to a temporary file beside it, which is flushed to the disk
// and renamed over it once complete, so the old file stays whole when anything fails. Every step
// is checked: creating, writing, flushing (fsync), closing and renaming. Returns why it failed,
// in the system's words ("No space left on device"), or nothing when it was written. A file that
// exists keeps its permissions; `executable` adds the execute bits. A link is written through to
// the file it names.
std::optional<QString> WriteFileWhole(const QString& path, const QByteArray& bytes,
                                      bool executable = false,
                                      const FileFinishCalls& calls = SystemFileCalls());

// The same, creating the file's folder first; throws PlatformError naming the folder or the file
// that could not be written, and why.
void SaveFileWhole(const QString& path, const QByteArray& bytes, bool executable = false);
