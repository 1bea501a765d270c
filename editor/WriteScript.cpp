#include "editor/WriteScript.h"

#include <QSaveFile>

#include "editor/ScriptText.h"
#include "platform/PlatformError.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"

void WriteScriptLines(const QString& path, const QStringList& lines) {
  std::vector<std::string> bytes = LinesToBytes(lines);
  ScramblePasswordLines(bytes);
  const std::string text = JoinScriptLines(bytes);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw PlatformError(QStringLiteral("Cannot save the script \"%1\":\n%2").arg(path, reason));
  }
}
