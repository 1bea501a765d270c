/*
 * Converts between the line numbers shown to the user, from 1, and the editor's, from 0.
 */
#include "editor/GoToLine.h"

#include <algorithm>

#include "editor/ScriptTextEdit.h"
#include "platform/Prompter.h"

void GoToLine(ScriptTextEdit& editor, Prompter& prompter) {
  const int count = std::max(1, editor.LineCount());
  const std::optional<int> line =
      prompter.Number({QStringLiteral("Go to line"), QStringLiteral("Line (1 to %1):").arg(count),
                       editor.CaretLine() + 1, 1, count});
  // Without an answer, caret and focus stay as they were.
  if (!line) return;
  editor.MoveCaretToLine(std::clamp(*line, 1, count) - 1);
  editor.centerCursor();
  editor.setFocus(Qt::OtherFocusReason);
}
