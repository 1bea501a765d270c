#include <gtest/gtest.h>

#include "editor/ChangeKeys.h"

TEST(ChangeKeys, DecidesWhichKeysMarkTheScriptChanged) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool marks;
  };
  const Qt::KeyboardModifiers none, shift(Qt::ShiftModifier), ctrl(Qt::ControlModifier),
      alt(Qt::AltModifier), ctrlShift(Qt::ControlModifier | Qt::ShiftModifier);
  const Case cases[] = {
      {Qt::Key_A, none, true},         {Qt::Key_Delete, none, true},
      {Qt::Key_Backspace, none, true}, {Qt::Key_Return, none, true},
      {Qt::Key_Tab, none, true},       {Qt::Key_Escape, none, true},
      {Qt::Key_Z, ctrlShift, true},    {Qt::Key_C, ctrl, false},
      {Qt::Key_V, ctrl, false},        {Qt::Key_A, shift, false},
      {Qt::Key_F, alt, false},         {Qt::Key_Left, none, false},
      {Qt::Key_PageDown, none, false}, {Qt::Key_Home, ctrlShift, false},
      {Qt::Key_Insert, none, false},   {Qt::Key_F1, none, false},
      {Qt::Key_F12, none, false},      {Qt::Key_F13, none, true},
      {Qt::Key_Shift, shift, false},   {Qt::Key_5, Qt::KeypadModifier, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyMarksChanged(c.key, c.modifiers), c.marks) << c.key << " " << c.modifiers;
  }
}
