#pragma once

class MainWindow;
class Platform;
class Prompter;

// Adds Scripting Wizard to the window, for the items of the File > New menu and of the
// "New script..." menu. It offers to save the document, then shows the wizard. Finish puts the
// script it built into the editor as a new, unnamed and changed document, coloured; Cancel leaves
// the document as it was. Nothing opens when the save the user asked for fails or is cancelled.
// When the keyring cannot keep the dial-up password, the user is told once in the session.
void AddWizardCommand(MainWindow& window, Prompter& prompter, Platform& platform);
