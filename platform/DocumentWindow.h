#pragma once

#include <QString>

class Platform;
class Prompter;
class QWidget;

// Shows a file in a window of the program's own: a read-only text view, or for `html` a
// browser view. The window closes itself and goes when the user closes it.
void ShowDocumentWindow(const QString& path, bool html, QWidget* parent);

// Opens a file in the desktop's handler for it; when the desktop has none, or it fails, shows it
// in a window of the program's own. A file that does not exist is reported with its full path.
void OpenOrShow(Platform& platform, Prompter& prompter, const QString& path, bool html,
                QWidget* parent);
