#include "platform/DesktopEntry.h"

#include <QMap>

QString EscapeDesktopValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (int i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\')) {
      out += QLatin1String("\\\\");
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1String("\\n");
    } else if (c == QLatin1Char('\t')) {
      out += QLatin1String("\\t");
    } else if (c == QLatin1Char('\r')) {
      out += QLatin1String("\\r");
    } else if (c == QLatin1Char(' ') && i == 0) {
      out += QLatin1String("\\s");
    } else {
      out += c;
    }
  }
  return out;
}

QString UnescapeDesktopValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (int i = 0; i < value.size(); ++i) {
    if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const QChar next = value[++i];
    if (next == QLatin1Char('s')) {
      out += QLatin1Char(' ');
    } else if (next == QLatin1Char('n')) {
      out += QLatin1Char('\n');
    } else if (next == QLatin1Char('t')) {
      out += QLatin1Char('\t');
    } else if (next == QLatin1Char('r')) {
      out += QLatin1Char('\r');
    } else if (next == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
    } else {
      out += QLatin1Char('\\');
      out += next;
    }
  }
  return out;
}

QString QuoteExecArgument(const QString& argument) {
  QString out = QStringLiteral("\"");
  for (const QChar c : argument) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
        c == QLatin1Char('\\')) {
      out += QLatin1Char('\\');
    }
    out += c;
    if (c == QLatin1Char('%')) out += QLatin1Char('%');
  }
  return out + QLatin1Char('"');
}

std::optional<QStringList> SplitExecLine(const QString& exec) {
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (int i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        quoted = false;
      } else if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == QLatin1Char(' ')) {
      if (inArgument) arguments << current;
      current.clear();
      inArgument = false;
    } else if (c == QLatin1Char('"')) {
      quoted = true;
      inArgument = true;
    } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
      current += exec[++i];
      inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments << current;
  return arguments;
}

std::optional<DesktopEntryKeys> ParseDesktopEntry(const QString& text) {
  QMap<QString, QString> keys;
  bool inGroup = false;
  bool sawGroup = false;
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
    if (line.startsWith(QLatin1Char('['))) {
      inGroup = line == QLatin1String("[Desktop Entry]");
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    QString value = line.mid(equals + 1);
    while (value.startsWith(QLatin1Char(' '))) value.remove(0, 1);  // blanks after "=" only
    if (!keys.contains(key)) keys.insert(key, UnescapeDesktopValue(value));
  }
  if (!sawGroup) return std::nullopt;
  return DesktopEntryKeys{keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Comment")),
                          keys.value(QStringLiteral("Exec")), keys.value(QStringLiteral("Path"))};
}
