#pragma once

#include <Qt>

// Whether a key going down in the main window marks the script changed: every key but the cursor
// and paging keys, Insert and F1 to F12, unless exactly one of Shift, Alt and Ctrl is held.
bool KeyMarksChanged(int key, Qt::KeyboardModifiers modifiers);
