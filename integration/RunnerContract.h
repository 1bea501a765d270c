#pragma once

#include <QString>
#include <QStringList>

// What the editor gives the runner Vxexec.exe and what it expects back.

// The runner beside the program: program folder (ending in "/") + "Vxexec.exe".
QString RunnerPath(const QString& programFolder);

// The documented command line of a run: the runner and the script, each between double quotes.
// The process itself is started with RunArguments, never through a shell.
QString RunCommandLine(const QString& runner, const QString& script);
QStringList RunArguments(const QString& script);
// The same for a run that the Runs panel watches: the runner's events on its standard output
// (--log-format json) come first.
QStringList WatchedRunArguments(const QString& script);

// The open command registered for the file type: the runner and "%1", each quoted.
QString OpenCommand(const QString& runner);

// The log a run leaves beside the script (ScriptLogName).
QString LogNameOf(const QString& scriptPath);
