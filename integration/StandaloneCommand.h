#pragma once

class MainWindow;
class Platform;
class Prompter;
class WaitIndicator;

// Create an EXE program: asks where to put it (offering the script's name without an
// extension, which file managers run), builds a standalone program from the editor's lines and
// the document's path while the wait window shows, and then names the files the program needs
// beside it, if any. A name of one of the program's own files in its folder is refused.
void CreateStandaloneProgram(MainWindow& window, Platform& platform, Prompter& prompter,
                             WaitIndicator& wait);

// Adds the command to the window, for its toolbar button and menu item.
void AddStandaloneCommand(MainWindow& window, Platform& platform, Prompter& prompter,
                          WaitIndicator& wait);
