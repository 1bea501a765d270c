#include "editor/ScriptsFolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Platform.h"

QString ScriptsFolder(const Platform& platform) {
  const QString programFolder = platform.ProgramFolder();
  if (QFileInfo(programFolder).isWritable()) return programFolder + QStringLiteral("Scripts");
  return QDir(platform.DataHome()).filePath(QStringLiteral("vornex/Scripts"));
}
