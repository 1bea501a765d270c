#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The file manager's Send-To entries: a desktop entry in the applications folder's "Quaylink"
// sub-folder, and three mirrors of it for the menus that file managers build from folders of
// their own: Thunar's "Send To", a KDE service menu and a Nautilus script, each offered for every
// file. The entry itself is hidden from application menus and claims no file type, so it never
// becomes the desktop's default for one; it records the set, and every mirror's name is derived
// from its file's, so the entry alone decides which script the set belongs to.

struct SendToFolders {
  QString applications;  // whose desktop database is refreshed
  QString entries;
  QString thunar;
  QString kde;
  QString nautilus;
};
// The folders below the user's data folder.
SendToFolders SendToFoldersIn(const QString& dataHome);

struct SendToEntry {
  QString description;  // names the entry and its files
  QString comment;      // the description and the script it runs, as SendToComment makes it
  QString launcher;     // the program the entry starts with the chosen files
  QString workingFolder;
  // The script it runs, as SendToScriptKey makes it, recorded in a key of its own
  // (X-Vornex-Script); nothing for an entry that an older version wrote without it.
  std::optional<QString> script{};
};

// The comment of an entry for a script: the description, " [", the script's path without quotes
// around it, "]".
QString SendToComment(const QString& description, const QString& scriptPath);
// What an entry records of the script it runs: its path without blanks and quotes around it.
QString SendToScriptKey(const QString& scriptPath);
// Whether the entry belongs to the script: its recorded script is the script's key, compared
// exactly (paths that differ in case are different files). An entry without that record belongs
// to the script whose bracketed path its comment is: exactly its description, " [", the key,
// "]".
bool BelongsToScript(const SendToEntry& entry, const QString& scriptPath);
// Why the launcher cannot be started by an entry (its path cannot be written in an Exec line),
// or empty when it can.
QString SendToLauncherProblem(const QString& launcher);

// The name the files of an entry take, stem of its launcher, entry and mirrors: the description
// with every character that desktop entries, GLib or the file managers read as anything but
// itself ("%", quotes, shell and path characters) made "_", and "_" before a leading "." or "-".
// Name and Comment keep the description itself.
QString SendToFileStem(const QString& description);
// The longest stem, in bytes, that leaves room in a file name for every suffix the entry's files
// and their temporary copies take.
inline constexpr int kLongestSendToStem = 200;
// Why a description cannot name an entry, or empty when it can: empty, "." or "..", or too long
// for a file name.
QString SendToDescriptionProblem(const QString& description);

// The entry's file name: the description's stem with ".desktop".
QString SendToEntryFileName(const QString& description);
// The entry files in the entries folder (their extension compared without regard to case),
// sorted by name.
QStringList SendToEntryFiles(const SendToFolders& folders);
// An entry as its file holds it: the description is its Name (the file's name without
// ".desktop" when it has none), the launcher the first argument of its Exec line, the script its
// X-Vornex-Script. Nothing when it cannot be read or parsed.
std::optional<SendToEntry> ReadSendToEntry(const SendToFolders& folders, const QString& fileName);

// The texts of the entry and its mirrors: Name without the characters that turn the direction
// of text, Exec written from the launcher and the field code of the files, checked by reading it
// back, and TryExec the launcher, so that the menus leave out an entry whose launcher is gone.
// Throw PlatformError when the launcher cannot be written there.
QString SendToDesktopEntryText(const SendToEntry& entry);
QString SendToThunarText(const SendToEntry& entry);
QString SendToServiceMenuText(const SendToEntry& entry);
QString SendToNautilusScriptText(const SendToEntry& entry);

// Writes the entry and its mirrors, creating their folders and replacing files of those names.
// Each file is written whole or not at all; throws PlatformError naming the file that could not
// be written.
void WriteSendToEntry(const SendToFolders& folders, const SendToEntry& entry);
// Deletes the entry file and its mirrors; a mirror that is missing or cannot be deleted is
// passed over. Returns whether the entry file itself is gone.
bool DeleteSendToEntry(const SendToFolders& folders, const QString& fileName);
