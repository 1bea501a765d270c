#pragma once

#include <QString>
#include <QStringList>

// The words of a line: blanks separate them, double quotes group them (and are not part of a
// word). With `hashComments`, an unquoted "#" ends the line.
QStringList QuotedWords(const QString& line, bool hashComments = false);
