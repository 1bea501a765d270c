#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The text of freedesktop desktop entries, as the Desktop Entry specification writes it.

// A string value: backslash, line breaks, tabs and a leading blank escaped.
QString EscapeDesktopValue(const QString& value);
// The reverse; unknown escapes keep their backslash.
QString UnescapeDesktopValue(const QString& value);

// One argument of an Exec line, always quoted: inside the quotes a double quote, "`", "$" and a
// backslash take a backslash, and "%" is doubled so that no field code is read into it. The
// result is still to be escaped as a string value.
QString QuoteExecArgument(const QString& argument);
// The arguments of an Exec value (already unescaped as a string value), quotes and escapes
// undone and "%%" read as "%"; field codes such as "%F" stay as they are. Nothing when a quote
// is not closed.
std::optional<QStringList> SplitExecLine(const QString& exec);

// The keys of the "[Desktop Entry]" group, values unescaped; a key given twice keeps its first
// value.
struct DesktopEntryKeys {
  QString name;
  QString comment;
  QString exec;
  QString path;
};
std::optional<DesktopEntryKeys> ParseDesktopEntry(const QString& text);
