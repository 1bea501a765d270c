#pragma once

#include <QString>
#include <QStringList>

class MainWindow;
class Platform;
class Prompter;
class SendToDescriptionDialog;
class WaitIndicator;
struct SendToFolders;

// Whether the script refers to the files that a Send-To entry hands it: a line that is not a
// comment holds "%%param" or begins with "allparams", in any case, after blanks.
bool ScriptUsesParameters(const QStringList& lines);

// The file name (with its extension) of the first entry that belongs to the script; empty when
// none does. Entries that cannot be read are passed over.
QString FindSendToEntry(const SendToFolders& folders, const QString& scriptPath);

// Where launchers are made: the program folder, or the program's folder in the user's data folder
// when the program folder does not keep the user's files (ProgramFolderKeepsUserFiles) or no
// entry could name a launcher in it (a control character or "=" in its path).
QString LauncherFolder(const Platform& platform);

// Add: makes the document's script an entry of the file manager's Send-To menu, with a launcher
// of its own, after the questions and the description dialog.
void AddScriptToSendTo(MainWindow& window, Platform& platform, Prompter& prompter,
                       WaitIndicator& wait, SendToDescriptionDialog& dialog);
// Remove: offers each entry of the document's script for removal, launcher and entry together.
void RemoveScriptFromSendTo(MainWindow& window, Platform& platform, Prompter& prompter);

// Adds both commands to the window, for their toolbar button and menu items.
void AddSendToCommands(MainWindow& window, Platform& platform, Prompter& prompter,
                       WaitIndicator& wait, SendToDescriptionDialog& dialog);
