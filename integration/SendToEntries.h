#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The file manager's Send-To entries: a desktop entry in the applications folder's "Quaylink"
// sub-folder ("Open With" in every file manager), and three mirrors of it for the menus that
// file managers build from folders of their own: Thunar's "Send To", a KDE service menu and a
// Nautilus script. Every mirror's name is derived from the entry's, so the entry alone decides
// which script the set belongs to.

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
};

// The comment of an entry for a script: the description, " [", the script's path without quotes
// around it, "]".
QString SendToComment(const QString& description, const QString& scriptPath);
// Whether an entry with this comment belongs to the script: the comment, upper-cased, holds the
// script's path, upper-cased and trimmed, in brackets.
bool BelongsToScript(const QString& comment, const QString& scriptPath);

// The entry's file name: the description with ".desktop".
QString SendToEntryFileName(const QString& description);
// The entry files in the entries folder (their extension compared without regard to case),
// sorted by name.
QStringList SendToEntryFiles(const SendToFolders& folders);
// An entry as its file holds it: the description is the file's name without ".desktop", the
// launcher the first argument of its Exec line. Nothing when it cannot be read or parsed.
std::optional<SendToEntry> ReadSendToEntry(const SendToFolders& folders, const QString& fileName);

// The texts of the entry and its mirrors.
QString SendToDesktopEntryText(const SendToEntry& entry);
QString SendToServiceMenuText(const SendToEntry& entry);
QString SendToNautilusScriptText(const SendToEntry& entry);

// Writes the entry and its mirrors, creating their folders and replacing files of those names.
// Each file is written whole or not at all; throws PlatformError naming the file that could not
// be written.
void WriteSendToEntry(const SendToFolders& folders, const SendToEntry& entry);
// Deletes the entry file and its mirrors; a mirror that is missing or cannot be deleted is
// passed over. Returns whether the entry file itself is gone.
bool DeleteSendToEntry(const SendToFolders& folders, const QString& fileName);
