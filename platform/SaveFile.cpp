#include "platform/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"

namespace {

QString Reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The permissions of the new file: the old file's, or 0666 less the umask for a new one.
mode_t ModeFor(const QByteArray& target, bool executable) {
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target.constData(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (executable) mode |= S_IXUSR | S_IXGRP | S_IXOTH;
  return mode;
}

bool WriteAll(int fd, const QByteArray& bytes) {
  const char* at = bytes.constData();
  for (qsizetype left = bytes.size(); left > 0;) {
    const ssize_t n = ::write(fd, at, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    left -= n;
  }
  return true;
}

}  // namespace

const FileFinishCalls& SystemFileCalls() {
  static const FileFinishCalls kCalls{&::fsync, &::close};
  return kCalls;
}

std::optional<QString> WriteFileWhole(const QString& path, const QByteArray& bytes, bool executable,
                                      const FileFinishCalls& calls) {
  // Through a link to the file it names, as an editor saves.
  const QFileInfo info(path);
  const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : path;
  const QByteArray name = QFile::encodeName(target);
  const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
  QByteArray temporary = folder + "/." + QFile::encodeName(QFileInfo(target).fileName());
  if (temporary.size() - folder.size() > 200) temporary = folder + "/.vxsave";
  temporary += ".XXXXXX";
  const mode_t mode = ModeFor(name, executable);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Reason(errno);
  int error = 0;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || calls.sync(fd) != 0) error = errno;
  // A close that fails may have lost what a delayed write held: the file is not trusted then.
  if (calls.close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.constData(), name.constData()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.constData());
    return Reason(error);
  }
  // The rename itself reaches the disk with the folder; a folder that cannot be flushed still
  // holds the new file.
  if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

void SaveFileWhole(const QString& path, const QByteArray& bytes, bool executable) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw PlatformError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
  }
  if (const std::optional<QString> reason = WriteFileWhole(path, bytes, executable)) {
    throw PlatformError(QStringLiteral("Cannot write \"%1\":\n%2").arg(path, *reason));
  }
}
