#include "editor/SavedScript.h"

#include <algorithm>

bool IsSavedScriptPath(const QString& path) {
  return std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() > 0x20; });
}
