#pragma once

#include <QString>

class MainWindow;
class Platform;
class Prompter;

// Registers a file type with the desktop: the dots of the extension are dropped and one put in
// front; nothing is done for an empty extension or command. The open command gets the file's
// place appended as the last argument; an empty icon registers none. The command is a command
// line whose words are double-quoted or blank-separated (the program's path between double
// quotes).
void RegisterFileType(Platform& platform, const QString& extension, const QString& typeName,
                      const QString& description, const QString& icon, const QString& command);

// The command: after a question, makes the runner the desktop's handler of .ftp scripts, so
// that opening one runs it; the editor is offered beside it ("Open With"), and the type stays a
// kind of plain text.
void RegisterScriptFileType(Platform& platform, Prompter& prompter);
// After a question, removes everything RegisterScriptFileType wrote.
void UnregisterScriptFileType(Platform& platform, Prompter& prompter);

// Adds both commands to the window, for their menu items.
void AddFileTypeCommand(MainWindow& window, Platform& platform, Prompter& prompter);
