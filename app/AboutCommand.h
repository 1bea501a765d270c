#pragma once

#include "app/AboutBox.h"

class MainWindow;
class Platform;
class Prompter;

// About: a fresh about box, shown modally and destroyed when it closes (also when showing it
// fails).
void ShowAboutBox(MainWindow& window, Prompter& prompter, Platform& platform,
                  AboutTimings timings = {});

// Adds About to the window, for its Help menu item.
void AddAboutCommand(MainWindow& window, Prompter& prompter, Platform& platform);
