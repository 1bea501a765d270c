#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include "platform/PlatformError.h"

std::optional<QString> WriteFileWhole(const QString& path, const QByteArray& bytes,
                                      bool executable) {
  QSaveFile file(path);
  // Unbuffered, so that a write that fails says why at once; Qt itself reports a short write
  // only as an unknown error.
  errno = 0;
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  int error = errno;
  if (ok) {
    errno = 0;
    ok = file.write(bytes) == bytes.size();
    error = errno;
  }
  if (ok && executable) {
    ok = file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                             QFileDevice::ExeOther);
  }
  if (ok) {
    errno = 0;
    ok = file.commit();
    error = errno;
    if (ok) return std::nullopt;
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
  }
  const QString reason =
      error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
  file.cancelWriting();
  return reason;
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
