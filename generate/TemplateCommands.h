#pragma once

class MainWindow;

// Default: offers to save the document, then puts the starter script into the editor as a new,
// unnamed and changed document, coloured, with the caret on its first line. Stops, leaving the
// document as it was, when the save the user asked for fails or its Save As is cancelled.
void NewDefaultDocument(MainWindow& window);

// Empty document: offers to save the document, then empties the editor as a new, unnamed and
// unchanged document. Stops as Default does.
void NewEmptyDocument(MainWindow& window);

// Adds both commands to the window, for the items of the File > New menu and of the
// "New script..." menu.
void AddTemplateCommands(MainWindow& window);
