#pragma once

class MainWindow;
class Platform;
class Prompter;

// Power > Schedule this script...: the dialog of schedules; its Schedule writes a systemd user
// service and timer that run the saved script with the runner (--retry 3), and has the user's
// service manager take the timer up, or says how where none runs. The dialog's Remove drops a
// schedule, timer and service. A calendar expression systemd refuses is refused with its reason.
void AddScheduleCommand(MainWindow& window, Platform& platform, Prompter& prompter);
