#pragma once

#include <QString>
#include <functional>

class MainWindow;
class Platform;
class Prompter;

// Create a Send-To script: after a question, asks for the remote folder and a file name, writes
// the Send-To script there (once the document was offered for saving), makes it the document,
// and offers to add it to the Send-To menu at once, which `addToSendTo` does. `remoteFolder`
// keeps the folder last typed.
void CreateSendToScript(MainWindow& window, Prompter& prompter, Platform& platform,
                        QString& remoteFolder, const std::function<void()>& addToSendTo);

// Adds the command to the window, for its toolbar button and its two menu items.
void AddSendToScriptCommand(MainWindow& window, Prompter& prompter, Platform& platform,
                            std::function<void()> addToSendTo);
