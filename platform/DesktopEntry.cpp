#include "platform/DesktopEntry.h"

#include <QMap>

#include "platform/PlatformError.h"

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

namespace {

// The Desktop Entry format's reserved characters: an argument holding one is quoted.
bool IsReserved(QChar c) { return QStringView(u" \t\n\"'\\><~|&;$*?#()`").contains(c); }

// Whether a character can stand in a bare argument. Besides the reserved ones, blanks of any
// kind, the glob characters "[ ] { } !", "=" (reserved in older versions of the format)
// and invisible characters are quoted; "%" is doubled, not quoted.
bool StandsBare(QChar c) {
  if (c.unicode() < 128) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           QStringView(u"/-_.,+@:%").contains(c);
  }
  return !c.isSpace() && c.category() != QChar::Other_Control &&
         c.category() != QChar::Other_Format && c.category() != QChar::Other_Surrogate &&
         c.category() != QChar::Other_PrivateUse && c.category() != QChar::Other_NotAssigned;
}

bool NeedsQuotes(const QString& argument) {
  if (argument.isEmpty()) return true;
  for (const QChar c : argument) {
    if (!StandsBare(c)) return true;
  }
  return false;
}

QString Visible(QString text) {
  for (QChar& c : text) {
    if (c.unicode() < 32 || c.unicode() == 127) c = QChar(0x2400 + (c.unicode() & 0x1f));
  }
  return text;
}

}  // namespace

std::optional<QStringList> SplitExecLine(const QString& exec) {
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  const auto next = [&exec](int i) { return i + 1 < exec.size() ? exec[i + 1] : QChar(); };
  for (int i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // Arguments are quoted in whole: a blank or the end follows the closing quote.
        if (i + 1 < exec.size() && next(i) != QLatin1Char(' ')) return std::nullopt;
        quoted = false;
      } else if (c == QLatin1Char('\\')) {
        if (!QStringView(u"\"`$\\").contains(next(i)) || next(i).isNull()) return std::nullopt;
        current += exec[++i];
      } else if (c == QLatin1Char('`') || c == QLatin1Char('$')) {
        return std::nullopt;
      } else if (c == QLatin1Char('%')) {
        if (next(i) != QLatin1Char('%')) return std::nullopt;  // no field code inside quotes
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == QLatin1Char(' ')) {
      if (inArgument) arguments << current;
      current.clear();
      inArgument = false;
    } else if (c == QLatin1Char('"')) {
      if (inArgument) return std::nullopt;
      quoted = true;
      inArgument = true;
    } else if (c == QLatin1Char('%')) {
      if (next(i) == QLatin1Char('%')) {
        current += exec[++i];
      } else if (next(i).isLetter() && next(i).unicode() < 128) {
        current += c;
        current += exec[++i];
      } else {
        return std::nullopt;
      }
      inArgument = true;
    } else if (IsReserved(c)) {
      return std::nullopt;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inArgument) arguments << current;
  return arguments;
}

bool HoldsLostBytes(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() == 0xfffd) return true;
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      ++i;
    } else if (c.isSurrogate()) {
      return true;
    }
  }
  return false;
}

QString ExecArgumentProblem(const QString& argument) {
  for (const QChar c : argument) {
    const char16_t u = c.unicode();
    if (u < 32 || u == 127 || (u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029) {
      return QStringLiteral("it holds a control character");
    }
  }
  if (HoldsLostBytes(argument)) return QStringLiteral("its name is not UTF-8 text");
  return {};
}

bool IsBareExecArgument(const QString& argument) {
  return !NeedsQuotes(argument) && !argument.contains(QLatin1Char('%'));
}

QString ExecValue(const QStringList& arguments, const QString& fieldCode) {
  if (arguments.isEmpty()) throw PlatformError(QStringLiteral("A desktop entry needs a program."));
  QStringList words;
  for (const QString& argument : arguments) {
    if (const QString problem = ExecArgumentProblem(argument); !problem.isEmpty()) {
      throw PlatformError(
          QStringLiteral("\"%1\" cannot be written in a desktop entry: %2.\n\nPlease move or "
                         "rename it.")
              .arg(Visible(argument), problem));
    }
    if (NeedsQuotes(argument)) {
      words << QuoteExecArgument(argument);
    } else {
      words << QString(argument).replace(QLatin1Char('%'), QStringLiteral("%%"));
    }
  }
  // "=" is not allowed in a program's path; GLib looks a program up by its path before it
  // reads "%%" as "%", and so finds none whose path holds "%".
  for (const QChar c : {QLatin1Char('='), QLatin1Char('%')}) {
    if (arguments.front().contains(c)) {
      throw PlatformError(
          QStringLiteral("\"%1\" cannot be written in a desktop entry: the path of a program may "
                         "not hold \"%2\".\n\nPlease move or rename it.")
              .arg(arguments.front(), c));
    }
  }
  if (!fieldCode.isEmpty()) words << fieldCode;
  const QString exec = words.join(QLatin1Char(' '));
  QStringList expected = arguments;
  if (!fieldCode.isEmpty()) expected << fieldCode;
  if (SplitExecLine(exec) != std::optional<QStringList>(expected)) {
    throw PlatformError(
        QStringLiteral("The desktop entry's command for \"%1\" does not read back as written.")
            .arg(arguments.front()));
  }
  return EscapeDesktopValue(exec);
}

QString WithoutDirectionControls(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool direction = (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) ||
                           u == 0x200e || u == 0x200f || u == 0x061c;
    if (!direction) out += c;
  }
  return out;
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
  DesktopEntryKeys found{keys.value(QStringLiteral("Name")), keys.value(QStringLiteral("Comment")),
                         keys.value(QStringLiteral("Exec")), keys.value(QStringLiteral("Path")),
                         std::nullopt};
  if (const auto script = keys.constFind(QStringLiteral("X-Vornex-Script"));
      script != keys.cend()) {
    found.vornexScript = *script;
  }
  return found;
}
