#pragma once

class MainWindow;
class Platform;
class Prompter;
class RunPanel;

// Execute: saves a changed script first, then starts the runner on the file selected in the
// script list without waiting, in a tab of the run panel. A runner that cannot be started is
// reported with its path.
void ExecuteScript(MainWindow& window, Platform& platform, Prompter& prompter, RunPanel& runs);

// View log: opens the selected script's run log in the desktop's handler, or says that there is
// none. Does nothing when no script is selected.
void ViewLog(MainWindow& window, Platform& platform, Prompter& prompter);

// Adds the run panel and both commands to the window, for their toolbar buttons and menu items;
// closing the window asks about runs still going.
void AddRunCommands(MainWindow& window, Platform& platform, Prompter& prompter);
