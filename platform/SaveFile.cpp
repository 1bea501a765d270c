#include "platform/SaveFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/PlatformError.h"

void SaveFileWhole(const QString& path, const QByteArray& bytes, bool executable) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw PlatformError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
      (executable && !file.setPermissions(file.permissions() | QFileDevice::ExeOwner |
                                          QFileDevice::ExeGroup | QFileDevice::ExeOther)) ||
      !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw PlatformError(QStringLiteral("Cannot write \"%1\":\n%2").arg(path, reason));
  }
}
