#pragma once

#include "app/FTPaboutF.h"

class Platform;
class Prompter;
class TScriptingEditor;

// About: a fresh about box, shown modally and destroyed when it closes (also when showing it
// fails).
void About1Click(TScriptingEditor& editor, Prompter& prompter, Platform& platform,
                 AboutTimings timings = {});

// Binds About to its menu item.
void InstallShellCommands(TScriptingEditor& editor, Prompter& prompter, Platform& platform);
