#include "script/LogName.h"

std::string ScriptLogName(std::string_view scriptPath) {
  const std::size_t slash = scriptPath.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = scriptPath.rfind('.');
  const std::string_view stem =
      dot != std::string_view::npos && dot >= nameStart ? scriptPath.substr(0, dot) : scriptPath;
  return std::string(stem) + ".History.Txt";
}
