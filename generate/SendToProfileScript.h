#pragma once

#include <QString>
#include <QStringList>

// The script made for a Send-To entry: placeholder login settings, a change into the remote
// folder, and an ALLPARAMS line that sends every file handed to the script into it.

// Its 61 lines, the remote folder inserted as typed (no quotes added or removed). A folder that
// would not stay one argument of its lines (a line break, a double quote inside) throws
// RefusedValue naming the dialog's field.
QStringList SendToScriptLines(const QString& remoteFolder);

// Writes the lines as a script file, passwords scrambled, creating or replacing the file; the old
// file stays whole when the write fails, which throws PlatformError naming the file. A refused
// folder throws RefusedValue before anything is written.
void WriteSendToScript(const QString& path, const QString& remoteFolder);
