#include "editor/ScriptsFolder.h"

#include <QDir>
#include <QFileInfo>

#include "platform/Platform.h"

bool ProgramFolderKeepsUserFiles(const QString& programFolder) {
  const QFileInfo folder(programFolder);
  if (!folder.isWritable()) return false;
  // Through links (/lib is /usr/lib on Debian) to where the folder really is.
  const QString real = folder.canonicalFilePath();
  const QString path = real.isEmpty() ? QDir::cleanPath(folder.absoluteFilePath()) : real;
  return path != QStringLiteral("/usr") && !path.startsWith(QStringLiteral("/usr/"));
}

QString ScriptsFolder(const Platform& platform) {
  const QString programFolder = platform.ProgramFolder();
  if (ProgramFolderKeepsUserFiles(programFolder)) return programFolder + QStringLiteral("Scripts");
  return QDir(platform.DataHome()).filePath(QStringLiteral("vornex/Scripts"));
}
