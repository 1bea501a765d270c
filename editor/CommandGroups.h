#pragma once

#include <array>

#include "editor/CommandNames.h"

// Controls of the main window that are enabled together, by objectName.

// The toolbar buttons that need a script with lines: Remove, View log, Print, Syntax check, EXE,
// Send-To profile, Add to Send-To and Execute. Selecting a script enables them exactly when the
// editor then holds a line. The menu items of the same commands stay enabled.
inline constexpr std::array<const char*, 8> kContentButtons = {
    TriggerName::kRemoveButton,      TriggerName::kViewLogButton,
    TriggerName::kPrintButton,       TriggerName::kCheckSyntaxButton,
    TriggerName::kMakeProgramButton, TriggerName::kSendToScriptButton,
    TriggerName::kAddToSendToButton, TriggerName::kExecuteButton};

// The Power menu's items that need a saved script: enabled, when the menu opens, exactly when the
// document has a file.
inline constexpr std::array<const char*, 4> kSavedScriptItems = {
    TriggerName::kAddToSendToItem, TriggerName::kRemoveFromSendToItem,
    TriggerName::kMakeProgramItem, TriggerName::kScheduleItem};
