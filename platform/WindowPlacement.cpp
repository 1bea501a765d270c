#include "platform/WindowPlacement.h"

#include <QScreen>

#include "platform/IniFile.h"

QString FormatFourInts(int a, int b, int c, int d) {
  return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

bool ParseFourInts(const QString& text, int (&out)[4]) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    out[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

void WritePlacement(IniFile& ini, const QString& section, const QWidget& window) {
  const QRect normal =
      window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
  int showCmd = window.isMaximized() ? 3 : window.isMinimized() ? 2 : 1;
  ini.SetValue(section, QStringLiteral("Flags"), QStringLiteral("0"));
  ini.SetValue(section, QStringLiteral("ShowCmd"), QString::number(showCmd));
  ini.SetValue(section, QStringLiteral("PixelsPerInch"), QString::number(window.logicalDpiY()));
  ini.SetValue(section, QStringLiteral("MinMaxPos"), FormatFourInts(-1, -1, -1, -1));
  ini.SetValue(section, QStringLiteral("NormPos"),
               FormatFourInts(normal.left(), normal.top(), normal.left() + normal.width(),
                              normal.top() + normal.height()));
}

bool RestorePlacement(const IniFile& ini, const QString& section, QWidget& window) {
  int pos[4];
  if (ParseFourInts(ini.Value(section, QStringLiteral("NormPos")), pos) && pos[2] > pos[0] &&
      pos[3] > pos[1]) {
    window.setGeometry(pos[0], pos[1], pos[2] - pos[0], pos[3] - pos[1]);
  }
  return ini.Value(section, QStringLiteral("ShowCmd")).toInt() == 3;
}
