#pragma once

#include <QString>

class Prompter;
class RefusedValue;

// Tells the user which field could not go into the script and why; nothing was written.
void TellRefusedValue(Prompter& prompter, const RefusedValue& refused);

// A name from outside as a message shows it: control characters, Unicode line ends and
// direction controls written as "\x.." or "\u....", so the name cannot break or reorder the text.
QString ShownName(const QString& name);
