#pragma once

class MainWindow;
class Platform;
class Prompter;

// Adds the commands that the other subsystems own (new documents, running and logs, About, the
// Send-To menu and its script) to the main window's command table.
void AddSubsystemCommands(MainWindow& window, Prompter& prompter, Platform& platform);
