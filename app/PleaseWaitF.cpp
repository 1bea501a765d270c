#include "app/PleaseWaitF.h"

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

TPleaseWait::TPleaseWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("PleaseWait"));
  setWindowTitle(QStringLiteral("PleaseWait"));
  setModal(false);
  setFixedSize(231, 57);

  Image1 = new QLabel;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(HourGlass(32, devicePixelRatioF()));
  Image1->setFixedSize(32, 32);

  Label1 = new QLabel(QStringLiteral("Please wait..."));
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont large = Label1->font();
  large.setBold(true);
  large.setPixelSize(18);
  Label1->setFont(large);

  RxLabel1 = new QLabel(QString(kTickerLength, QLatin1Char('-')));
  RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
  QFont small = RxLabel1->font();
  small.setBold(true);
  small.setPixelSize(10);
  RxLabel1->setFont(small);
  RxLabel1->setTextFormat(Qt::PlainText);

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 2);
  layout->setHorizontalSpacing(10);
  layout->setVerticalSpacing(0);
  layout->addWidget(Image1, 0, 0);
  layout->addWidget(Label1, 0, 1);
  layout->addWidget(RxLabel1, 1, 0, 1, 2);
  layout->setColumnStretch(1, 1);

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TPleaseWait::AdvanceWaitProgress() {
  RxLabel1->setText(NextWaitTicker(RxLabel1->text()));
  RxLabel1->repaint();
  QCoreApplication::processEvents();
}

void TPleaseWait::ShowWaiting() {
  show();
  raise();
  repaint();
  QCoreApplication::processEvents();
}

void TPleaseWait::HideWaiting() { hide(); }
