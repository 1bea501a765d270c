#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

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

namespace {

// The squared distance between the nearest points of two rectangles; 0 when they touch.
qint64 DistanceSquared(const QRect& a, const QRect& b) {
  const qint64 dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
  const qint64 dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

qint64 Area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

}  // namespace

QRect FitOntoScreens(const QRect& saved, const QList<QRect>& free) {
  if (free.isEmpty()) return saved;
  const QRect* best = &free.front();
  qint64 bestOverlap = -1;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (const QRect& screen : free) {
    const qint64 overlap = Area(screen & saved);
    const qint64 distance = DistanceSquared(screen, saved);
    if (overlap > bestOverlap || (overlap == 0 && bestOverlap == 0 && distance < bestDistance)) {
      best = &screen;
      bestOverlap = overlap;
      bestDistance = distance;
    }
  }
  QRect fitted(saved.topLeft(), QSize(std::min(saved.width(), best->width()),
                                      std::min(saved.height(), best->height())));
  fitted.moveLeft(std::clamp(fitted.left(), best->left(), best->right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), best->top(), best->bottom() + 1 - fitted.height()));
  return fitted;
}

namespace {

QList<QRect> FreeAreas() {
  QList<QRect> free;
  for (const QScreen* screen : QGuiApplication::screens()) free << screen->availableGeometry();
  return free;
}

}  // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void KeepFrameOnScreen(QWidget& window) {
  if (window.isMaximized() || window.isFullScreen()) return;
  // A Wayland compositor places windows itself: only the size is a client's to keep in bounds.
  if (OnWayland()) {
    if (const QScreen* screen = window.screen()) {
      const QSize bounded = window.size().boundedTo(screen->availableGeometry().size());
      if (bounded != window.size()) window.resize(bounded);
    }
    return;
  }
  const QRect frame = window.frameGeometry();
  const QRect inner = window.geometry();
  const QRect fitted = FitOntoScreens(frame, FreeAreas());
  if (fitted == frame) return;
  const QMargins margins(inner.left() - frame.left(), inner.top() - frame.top(),
                         frame.right() - inner.right(), frame.bottom() - inner.bottom());
  window.setGeometry(fitted.marginsRemoved(margins));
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
    const QList<QRect> free = FreeAreas();
    window.setGeometry(
        FitOntoScreens(QRect(pos[0], pos[1], pos[2] - pos[0], pos[3] - pos[1]), free));
  }
  return ini.Value(section, QStringLiteral("ShowCmd")).toInt() == 3;
}
