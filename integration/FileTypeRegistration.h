#pragma once

#include <QString>

class MainWindow;
class Platform;
class Prompter;

// Registers a file type with the desktop: the dots of the extension are dropped and one put in
// front; nothing is done for an empty extension or command. The open command gets the file's
// place, "%1" in double quotes, appended after a blank; an empty icon registers none.
void RegisterFileType(Platform& platform, const QString& extension, const QString& typeName,
                      const QString& description, const QString& icon, const QString& command);

// The command: after a question, makes the runner the desktop's handler of .ftp scripts, so
// that opening one runs it.
void RegisterScriptFileType(Platform& platform, Prompter& prompter);

// Adds the command to the window, for its menu item.
void AddFileTypeCommand(MainWindow& window, Platform& platform, Prompter& prompter);
