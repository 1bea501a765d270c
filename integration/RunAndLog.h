#pragma once

class Platform;
class Prompter;
class TScriptingEditor;

// Execute: saves a changed script first, then starts the runner on the file selected in the
// script list without waiting. A runner that cannot be started is reported with its path.
void RxSpeedButton3Click(TScriptingEditor& editor, Platform& platform, Prompter& prompter);

// View log: opens the selected script's run log in the desktop's handler, or says that there is
// none. Does nothing when no script is selected.
void RxSpeedButton5Click(TScriptingEditor& editor, Platform& platform, Prompter& prompter);

// Binds both commands to their toolbar buttons and menu items.
void InstallRunCommands(TScriptingEditor& editor, Platform& platform, Prompter& prompter);
