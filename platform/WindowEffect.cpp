#include "platform/WindowEffect.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>
#include <algorithm>

#include "platform/WindowPlacement.h"

namespace {

constexpr int kDurationMs = 180;
constexpr double kStartScale = 0.15;
// The dynamic property of an effect that holds when it started, in milliseconds of the
// monotonic clock.
constexpr char kStartedAt[] = "vxStartedAt";

qint64 MonotonicMs() {
  QElapsedTimer clock;
  clock.start();
  return clock.msecsSinceReference();
}

}  // namespace

QAbstractAnimation* ExplodeWindow(QWidget& window) {
  if (!window.isVisible() ||
      (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return nullptr;
  }
  // A Wayland compositor places a window itself, where it first appears at the size it first
  // has, and keeps that size for it; nor does it let a client fade a window in. There the
  // window opens as it is.
  if (OnWayland()) return nullptr;
  const QRect target = window.geometry();
  const QSize small = (QSizeF(target.size()) * kStartScale)
                          .toSize()
                          .expandedTo(window.minimumSize().expandedTo(QSize(1, 1)));
  QRect start(QPoint(0, 0), small.boundedTo(target.size()));
  start.moveCenter(target.center());
  auto* animation = new QPropertyAnimation(&window, "geometry", &window);
  animation->setDuration(kDurationMs);
  animation->setStartValue(start);
  animation->setEndValue(target);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  window.setGeometry(start);
  animation->setProperty(kStartedAt, MonotonicMs());
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return animation;
}

void CatchUpWithClock(QAbstractAnimation& effect) {
  const QVariant startedAt = effect.property(kStartedAt);
  if (!startedAt.isValid() || effect.state() != QAbstractAnimation::Running) return;
  const qint64 due = std::min<qint64>(MonotonicMs() - startedAt.toLongLong(), effect.duration());
  if (due > effect.currentTime()) effect.setCurrentTime(static_cast<int>(due));
}

void ExplodeOntoScreen(QWidget& window) {
  QAbstractAnimation* opening = ExplodeWindow(window);
  if (opening == nullptr) {
    KeepFrameOnScreen(window);
    return;
  }
  QObject::connect(opening, &QAbstractAnimation::finished, &window,
                   [&window] { KeepFrameOnScreen(window); });
}
