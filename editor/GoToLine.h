#pragma once

class Prompter;
class ScriptTextEdit;

// Go to line: asks for a line number (the caret's line offered) and puts the caret at the start
// of that line, in the middle of the screen, with the keyboard in the editor. A number past the
// last line goes to the last line.
void GoToLine(ScriptTextEdit& editor, Prompter& prompter);
