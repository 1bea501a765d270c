#include "editor/WriteScript.h"

#include "editor/ScriptText.h"
#include "platform/PlatformError.h"
#include "platform/SaveFile.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"

void WriteScriptLines(const QString& path, const QStringList& lines) {
  std::vector<std::string> bytes = LinesToBytes(lines);
  ScramblePasswordLines(bytes);
  const std::string text = JoinScriptLines(bytes);
  if (const std::optional<QString> reason =
          WriteFileWhole(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())))) {
    throw PlatformError(QStringLiteral("Cannot save the script \"%1\":\n%2").arg(path, *reason));
  }
}
