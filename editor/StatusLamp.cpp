#include "editor/StatusLamp.h"

#include <QPainter>

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent) {
  setFixedSize(16, 16);
  m_blink.setInterval(500);
  connect(&m_blink, &QTimer::timeout, this, [this] {
    m_litPhase = !m_litPhase;
    update();
  });
}

void StatusLamp::SetOn(bool on) {
  // Every key typed sets it on again: it is lit anew, and repainted only when that shows.
  const bool shownBefore = m_on && m_litPhase;
  const bool wasOn = m_on;
  m_on = on;
  m_litPhase = on;
  if (on) {
    m_blink.start();
  } else {
    m_blink.stop();
  }
  if (wasOn != on || shownBefore != m_litPhase) update();
}

void StatusLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor lit(255, 40, 40);
  const QColor dim(120, 30, 30);
  const QColor dark(70, 70, 70);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(!m_on ? dark : m_litPhase ? lit : dim);
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}
