#include "app/SplashScreen.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/AviPlayer.h"
#include "app/ShellTexts.h"
#include "platform/Prompter.h"

namespace {

constexpr QSize kSize(420, 250);
constexpr QRect kAnimationArea(326, 158, 58, 58);
const QColor kInk(0x1F, 0x4E, 0x9A);

}  // namespace

SplashScreen::SplashScreen(Prompter& prompter, const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("SplashForm"));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  setFixedSize(kSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), kSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  m_animation = new AviPlayer(this);
  m_animation->setObjectName(QStringLiteral("Animate1"));
  m_animation->setGeometry(kAnimationArea);
  QPalette palette = m_animation->palette();
  palette.setColor(QPalette::Window, QColor(0xF2, 0xF3, 0xF7));
  m_animation->setPalette(palette);
  if (m_animation->Open(programFolder + QStringLiteral("Vxbusy.avi"))) {
    m_animation->Play(0, m_animation->FrameCount() - 1, 0);
  } else {
    m_animation->hide();
    ReportAnimationFailure(prompter);
  }
}

void SplashScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, Qt::white);
  background.setColorAt(1, QColor(0xD6, 0xDA, 0xE4));
  p.fillRect(rect(), background);
  // The product's band along the left edge.
  QLinearGradient band(0, 0, 0, height());
  band.setColorAt(0, kInk);
  band.setColorAt(1, QColor(0x0B, 0x22, 0x4A));
  p.fillRect(QRect(0, 0, 14, height()), band);

  QFont font = this->font();
  font.setFamily(QStringLiteral("Liberation Sans"));
  font.setBold(true);
  font.setPixelSize(20);
  p.setFont(font);
  p.setPen(QColor(0x55, 0x5E, 0x70));
  p.drawText(QRect(40, 28, 360, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("FTP"));

  font.setPixelSize(56);
  p.setFont(font);
  QLinearGradient letters(0, 56, 0, 120);
  letters.setColorAt(0, QColor(0x3A, 0x78, 0xD8));
  letters.setColorAt(1, QColor(0x0B, 0x22, 0x4A));
  p.setPen(QPen(QBrush(letters), 1));
  p.drawText(QRect(36, 52, 360, 70), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(kProductName));

  font.setBold(false);
  font.setPixelSize(14);
  p.setFont(font);
  p.setPen(QColor(0x33, 0x33, 0x33));
  p.drawText(QRect(40, 124, 360, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Textorin script editor"));
  font.setPixelSize(12);
  p.setFont(font);
  p.setPen(QColor(0x55, 0x5E, 0x70));
  p.drawText(QRect(40, 148, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(kVersionText));
  p.drawText(QRect(40, 196, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Starting, please wait..."));
  p.drawText(QRect(40, 218, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromLatin1(kMakerLine));

  // An inset panel for the animation.
  p.setPen(QPen(QColor(0xB8, 0xBE, 0xCC), 1));
  p.setBrush(QColor(0xF2, 0xF3, 0xF7));
  p.drawRoundedRect(QRectF(kAnimationArea.adjusted(-8, -8, 8, 8)).adjusted(0.5, 0.5, -0.5, -0.5), 6,
                    6);

  p.setPen(QPen(QColor(0x9A, 0xA2, 0xB4), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
