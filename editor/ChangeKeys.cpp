#include "editor/ChangeKeys.h"

bool KeyMarksChanged(int key, Qt::KeyboardModifiers modifiers) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
      return false;
    default:
      break;
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return false;
  int held = (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) +
             (modifiers.testFlag(Qt::AltModifier) ? 1 : 0) +
             (modifiers.testFlag(Qt::ControlModifier) ? 1 : 0);
  return held != 1;
}
