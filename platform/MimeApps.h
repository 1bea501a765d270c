#pragma once

#include <QByteArray>
#include <optional>

// Edits of the default applications in mimeapps.list, the desktop's file shared with every other
// program: each works on the file's bytes line by line, and every line it does not name keeps its
// bytes (a line that is not UTF-8 too). Only the first "[Default Applications]" group is read.

// The line of the group that gives the type's default, as the file holds it (a "\r" before its
// line break included); nothing when there is none.
std::optional<QByteArray> DefaultApplicationLine(const QByteArray& mimeApps,
                                                 const QByteArray& mimeType);
// Whether a default line names the desktop file among its applications.
bool NamesApplication(const QByteArray& line, const QByteArray& desktopFile);
// The line without the desktop file among its applications; empty when none is left.
QByteArray WithoutApplication(const QByteArray& line, const QByteArray& desktopFile);
// The file with `line` as the type's default: in place of the one it has, or after the group's
// last key, the group added at the end when the file has none.
QByteArray WithDefaultLine(const QByteArray& mimeApps, const QByteArray& mimeType,
                           const QByteArray& line);
// The file without the type's default line. A group left with nothing but blank lines is taken
// out with them (and with the blank lines before it when it ends the file, which the file got
// with the group).
QByteArray WithoutDefaultLine(const QByteArray& mimeApps, const QByteArray& mimeType);
// Whether the file holds nothing but blanks and line breaks.
bool IsBlankText(const QByteArray& text);
