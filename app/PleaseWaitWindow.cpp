#include "app/PleaseWaitWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace {

constexpr int kTickerLength = 37;

// An hourglass, drawn rather than shipped as a picture.
QPixmap HourGlass(int side, qreal ratio) {
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = side;
  const QRectF top(s * 0.22, s * 0.06, s * 0.56, s * 0.08);
  const QRectF bottom(s * 0.22, s * 0.86, s * 0.56, s * 0.08);
  QPainterPath glass;
  glass.moveTo(s * 0.28, s * 0.14);
  glass.lineTo(s * 0.72, s * 0.14);
  glass.cubicTo(s * 0.72, s * 0.38, s * 0.54, s * 0.42, s * 0.54, s * 0.5);
  glass.cubicTo(s * 0.54, s * 0.58, s * 0.72, s * 0.62, s * 0.72, s * 0.86);
  glass.lineTo(s * 0.28, s * 0.86);
  glass.cubicTo(s * 0.28, s * 0.62, s * 0.46, s * 0.58, s * 0.46, s * 0.5);
  glass.cubicTo(s * 0.46, s * 0.42, s * 0.28, s * 0.38, s * 0.28, s * 0.14);
  p.setPen(QPen(QColor(0x55, 0x66, 0x88), 1.2));
  p.setBrush(QColor(0xE8, 0xF0, 0xFF));
  p.drawPath(glass);
  QPainterPath sand;
  sand.moveTo(s * 0.34, s * 0.26);
  sand.lineTo(s * 0.66, s * 0.26);
  sand.lineTo(s * 0.5, s * 0.46);
  sand.closeSubpath();
  sand.moveTo(s * 0.5, s * 0.66);
  sand.lineTo(s * 0.68, s * 0.84);
  sand.lineTo(s * 0.32, s * 0.84);
  sand.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xD9, 0xA4, 0x41));
  p.drawPath(sand);
  p.setBrush(QColor(0x7A, 0x4E, 0x2A));
  p.drawRoundedRect(top, 2, 2);
  p.drawRoundedRect(bottom, 2, 2);
  return pixmap;
}

// The ticker text after one step.
QString NextWaitTicker(const QString& ticker) {
  QString next = ticker + QLatin1Char('-');
  if (next.size() >= kTickerLength) next = QStringLiteral("-");
  return next;
}

}  // namespace

PleaseWaitWindow::PleaseWaitWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PleaseWait"));
  setWindowTitle(QStringLiteral("PleaseWait"));
  setModal(false);
  setFixedSize(231, 57);

  m_hourglass = new QLabel;
  m_hourglass->setObjectName(QStringLiteral("Image1"));
  m_hourglass->setPixmap(HourGlass(32, devicePixelRatioF()));
  m_hourglass->setFixedSize(32, 32);

  m_caption = new QLabel(QStringLiteral("Please wait..."));
  m_caption->setObjectName(QStringLiteral("Label1"));
  QFont large = m_caption->font();
  large.setBold(true);
  large.setPixelSize(18);
  m_caption->setFont(large);

  m_ticker = new QLabel(QString(kTickerLength, QLatin1Char('-')));
  m_ticker->setObjectName(QStringLiteral("RxLabel1"));
  QFont small = m_ticker->font();
  small.setBold(true);
  small.setPixelSize(10);
  m_ticker->setFont(small);
  m_ticker->setTextFormat(Qt::PlainText);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 2);
  layout->setHorizontalSpacing(10);
  layout->setVerticalSpacing(0);
  layout->addWidget(m_hourglass, 0, 0);
  layout->addWidget(m_caption, 0, 1);
  layout->addWidget(m_ticker, 1, 0, 1, 2);
  layout->setColumnStretch(1, 1);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void PleaseWaitWindow::AdvanceWaitProgress() {
  m_ticker->setText(NextWaitTicker(m_ticker->text()));
  // A scan steps thousands of times a second: the screen and the other windows are served about
  // as often as a display refreshes, which keeps them live without slowing the work down.
  constexpr qint64 kRefreshMs = 16;
  if (m_sinceRefresh.isValid() && m_sinceRefresh.elapsed() < kRefreshMs) return;
  m_sinceRefresh.start();
  m_ticker->repaint();
  QCoreApplication::processEvents();
}

void PleaseWaitWindow::ShowWaiting() {
  show();
  raise();
  repaint();
  QCoreApplication::processEvents();
}

void PleaseWaitWindow::HideWaiting() { hide(); }
