#pragma once

class TScriptingEditor;

// Default: offers to save the document, then puts the starter script into the editor as a new,
// unnamed and changed document, coloured, with the caret on its first line. Stops, leaving the
// document as it was, when the save the user asked for fails or its Save As is cancelled.
void RxSpeedButton2Click(TScriptingEditor& editor);

// Empty document: offers to save the document, then empties the editor as a new, unnamed and
// unchanged document. Stops as Default does.
void Emptydocument1Click(TScriptingEditor& editor);

// Binds both commands to their items of the File > New menu and the "New script..." menu.
void InstallTemplateCommands(TScriptingEditor& editor);
