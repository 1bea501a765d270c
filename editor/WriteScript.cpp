#include "editor/WriteScript.h"

#include <deque>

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

QString ReadScriptText(const QString& path, std::optional<size_t>* nulLine) {
  const std::string bytes = ReadFileBytes(path.toStdString());
  if (nulLine != nullptr) *nulLine = NulByteLine(bytes);
  // The lines as views into the bytes; only a line with a stored value is copied, restored.
  std::vector<std::string_view> lines = SplitScriptLines(bytes);
  std::deque<std::string> restored;
  for (std::string_view& line : lines) {
    if (std::optional<std::string> r = UnscrambledLine(line)) {
      restored.push_back(std::move(*r));
      line = restored.back();
    }
  }
  return TextFromBytes(lines);
}
