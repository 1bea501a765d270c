#include "integration/Launcher.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <stdexcept>

#include "integration/MarkerSlot.h"
#include "platform/PlatformError.h"
#include "std/StripQuotes.h"
#include "std/StubSlots.h"

namespace {

void FillSlot(const QString& file, const char* marker, const QString& path, const QString& stub,
              const std::function<void()>& advance) {
  bool written = false;
  try {
    written = WriteMarkerSlot(QFile::encodeName(file).toStdString(), marker, kLauncherSlotStart,
                              QuotedSlotValue(path), kLauncherSlotRoom, advance);
  } catch (const std::runtime_error& e) {
    throw PlatformError(QStringLiteral("Cannot build the launcher from \"%1\":\n%2")
                            .arg(stub, QString::fromLocal8Bit(e.what())));
  }
  if (!written) {
    throw PlatformError(QStringLiteral("The launcher stub \"%1\" has no slot \"%2\".")
                            .arg(stub, QLatin1String(marker)));
  }
}

}  // namespace

std::string QuotedSlotValue(const QString& path) {
  return '"' + StripQuotes(QFile::encodeName(path).toStdString()) + '"';
}

void BuildLauncher(const QString& stub, const QString& target, const QString& scriptPath,
                   const QString& runnerPath, const std::function<void()>& advance) {
  QFile source(stub);
  if (!source.open(QIODevice::ReadOnly)) {
    throw PlatformError(QStringLiteral("Cannot copy the launcher stub \"%1\" to \"%2\":\n%3")
                            .arg(stub, target, source.errorString()));
  }
  // Created exclusively, beside the target so that the rename stays on one file system.
  QTemporaryFile copy(target + QStringLiteral(".XXXXXX"));
  if (!copy.open()) {
    throw PlatformError(QStringLiteral("Cannot copy the launcher stub \"%1\" to \"%2\":\n%3")
                            .arg(stub, target, copy.errorString()));
  }
  const QByteArray bytes = source.readAll();
  if (source.error() != QFileDevice::NoError || copy.write(bytes) != bytes.size() ||
      !copy.flush()) {
    throw PlatformError(QStringLiteral("Cannot copy the launcher stub \"%1\" to \"%2\":\n%3")
                            .arg(stub, target, copy.errorString()));
  }
  copy.close();
  FillSlot(copy.fileName(), "ZXPath", scriptPath, stub, advance);
  FillSlot(copy.fileName(), "ZRPath", runnerPath, stub, advance);
  if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::ExeOther) ||
      std::rename(QFile::encodeName(copy.fileName()).constData(),
                  QFile::encodeName(target).constData()) != 0) {
    throw PlatformError(QStringLiteral("Cannot write the launcher \"%1\".").arg(target));
  }
  copy.setAutoRemove(false);  // it is the launcher now
}
