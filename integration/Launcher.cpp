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
  QByteArray bytes = source.readAll();
  if (source.error() != QFileDevice::NoError) {
    throw PlatformError(QStringLiteral("Cannot copy the launcher stub \"%1\" to \"%2\":\n%3")
                            .arg(stub, target, source.errorString()));
  }
  // Both slots are found before either is written: a path holding a marker's text is never
  // taken for the other slot.
  const std::string script = QuotedSlotValue(scriptPath);
  const std::string runner = QuotedSlotValue(runnerPath);
  const SlotValue pathSlots[] = {{"ZXPath", script}, {"ZRPath", runner}};
  try {
    FillMarkerSlots(std::span<char>(bytes.data(), static_cast<std::size_t>(bytes.size())),
                    pathSlots, kLauncherSlotStart, kLauncherSlotRoom,
                    QFile::encodeName(stub).toStdString(), advance);
  } catch (const std::runtime_error& e) {
    throw PlatformError(QStringLiteral("Cannot build the launcher from \"%1\":\n%2")
                            .arg(stub, QString::fromLocal8Bit(e.what())));
  }
  if (copy.write(bytes) != bytes.size() || !copy.flush()) {
    throw PlatformError(QStringLiteral("Cannot copy the launcher stub \"%1\" to \"%2\":\n%3")
                            .arg(stub, target, copy.errorString()));
  }
  copy.close();
  if (!copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::ExeOther) ||
      std::rename(QFile::encodeName(copy.fileName()).constData(),
                  QFile::encodeName(target).constData()) != 0) {
    throw PlatformError(QStringLiteral("Cannot write the launcher \"%1\".").arg(target));
  }
  copy.setAutoRemove(false);  // it is the launcher now
}
