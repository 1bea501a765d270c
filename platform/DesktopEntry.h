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
// undone and "%%" read as "%"; field codes such as "%F" stay as they are. Nothing when the value
// breaks the format's rules: a quote not closed, a reserved character outside quotes, an unescaped
// "$" or "`" inside them, a "%" that is neither "%%" nor a field code outside quotes.
std::optional<QStringList> SplitExecLine(const QString& exec);

// Why a text cannot be an argument of an Exec line, or empty when it can: a control character
// (a line break would end the line, and readers disagree on the others), or text that stood for
// no UTF-8 (U+FFFD, which Qt puts where a file name's byte was not UTF-8, or a lone surrogate).
QString ExecArgumentProblem(const QString& argument);
// Whether a text stands for no UTF-8: it holds U+FFFD or a lone surrogate.
bool HoldsLostBytes(const QString& text);
// Whether an argument is written without quotes: it holds only letters, digits, marks and
// "/-_.,+@:", so that no reader takes any of it for anything else; xdg-open on a desktop it does
// not know reads the line with a shell, unquoted, and would split blanks and glob "[ ] * ?".
bool IsBareExecArgument(const QString& argument);
// The Exec value, as the file holds it (string escapes included), of a program and its
// arguments followed by a field code ("%f", "%F"; empty for none): bare arguments as they are,
// the others quoted, every "%" doubled. It is split back and compared before it is returned.
// Throws PlatformError naming an argument that cannot be written, or a program whose path holds
// "=", which the Desktop Entry format does not allow there, or "%", which GLib cannot find.
QString ExecValue(const QStringList& arguments, const QString& fieldCode);

// A Name value without the characters that change the direction of the text around them
// (U+202A-U+202E, U+2066-U+2069, U+200E, U+200F, U+061C), so that a menu shows what it runs.
QString WithoutDirectionControls(const QString& text);

// The keys of the "[Desktop Entry]" group, values unescaped; a key given twice keeps its first
// value.
struct DesktopEntryKeys {
  QString name;
  QString comment;
  QString exec;
  QString path;
  std::optional<QString> vornexScript;  // X-Vornex-Script, when the entry has the key
};
std::optional<DesktopEntryKeys> ParseDesktopEntry(const QString& text);
