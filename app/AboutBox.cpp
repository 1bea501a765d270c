#include "app/AboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextOption>
#include <QUrl>

#include "app/AviPlayer.h"
#include "app/LinkLabel.h"
#include "app/ShellTexts.h"
#include "platform/Platform.h"
#include "platform/Prompter.h"

namespace {

constexpr QSize kSize(255, 385);
constexpr QRect kAddressArea(36, 178, 182, 167);

// Text filled with a vertical gradient and outlined.
class GradientText : public QWidget {
 public:
  GradientText(const QString& text, int pixelSize) : m_text(text) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    f.setPixelSize(pixelSize);
    setFont(f);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(m_text);
    const QPointF origin((width() - textWidth) / 2.0,
                         (height() + metrics.ascent() - metrics.descent()) / 2.0);
    QPainterPath path;
    path.addText(origin, font(), m_text);
    QLinearGradient fill(0, origin.y() - metrics.ascent(), 0, origin.y());
    fill.setColorAt(0, QColor(0x6E, 0xA8, 0xFF));
    fill.setColorAt(0.5, QColor(0x1F, 0x4E, 0x9A));
    fill.setColorAt(1, QColor(0x0B, 0x22, 0x4A));
    p.setPen(QPen(QColor(0x0B, 0x16, 0x30), 1));
    p.setBrush(fill);
    p.drawPath(path);
  }

 private:
  QString m_text;
};

QLabel* CentredLabel(QWidget* parent, const QString& text, int pixelSize, bool bold, QRect at) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  label->setGeometry(at);
  return label;
}

}  // namespace

AboutBox::AboutBox(Prompter& prompter, Platform& platform, AboutTimings timings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_prompter(prompter),
      m_platform(platform),
      m_timings(timings) {
  setObjectName(QStringLiteral("FTPabout"));
  setWindowTitle(QString::fromLatin1(kProductName) + QStringLiteral(" - About..."));
  setFixedSize(kSize);
  // The box paints its own light background (paintEvent): the text on it stays dark, whatever
  // the desktop's palette.
  QPalette light = palette();
  light.setColor(QPalette::WindowText, QColor(0x14, 0x16, 0x1C));
  setPalette(light);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), kSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  m_ftpLabel = CentredLabel(this, QStringLiteral("FTP"), 26, true, QRect(0, 8, kSize.width(), 32));
  m_ftpLabel->setObjectName(QStringLiteral("Label1"));
  QPalette grey = m_ftpLabel->palette();
  grey.setColor(QPalette::WindowText, QColor(0x55, 0x5E, 0x70));
  m_ftpLabel->setPalette(grey);

  m_productName = new GradientText(QString::fromLatin1(kProductName), 46);
  m_productName->setParent(this);
  m_productName->setObjectName(QStringLiteral("Label2"));
  m_productName->setGeometry(0, 38, kSize.width(), 56);

  m_versionLabel = CentredLabel(this, QString::fromLatin1(kVersionText), 13, true,
                                QRect(0, 96, kSize.width(), 18));
  m_versionLabel->setObjectName(QStringLiteral("Label3"));
  m_makerLabel = CentredLabel(this, QString::fromLatin1(kMakerLine), 12, false,
                              QRect(0, 116, kSize.width(), 18));
  m_makerLabel->setObjectName(QStringLiteral("Label4"));

  m_mailLink = new LinkLabel(QString::fromLatin1(kMakerMail), this);
  m_mailLink->setObjectName(QStringLiteral("Label5"));
  m_webLink = new LinkLabel(QString::fromLatin1(kMakerWeb), this);
  m_webLink->setObjectName(QStringLiteral("Label6"));
  int linkTop = 138;
  for (LinkLabel* link : {m_mailLink, m_webLink}) {
    link->setAlignment(Qt::AlignCenter);
    link->adjustSize();
    const int linkWidth = link->sizeHint().width() + 4;
    link->setGeometry((kSize.width() - linkWidth) / 2, linkTop, linkWidth, 17);
    linkTop += 18;
  }
  connect(m_mailLink, &LinkLabel::clicked, this, [this] {
    m_platform.OpenDocument(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMakerMail)));
  });
  connect(m_webLink, &LinkLabel::clicked, this,
          [this] { m_platform.OpenDocument(QUrl(QString::fromLatin1(kMakerWebUrl))); });

  m_addressBlock = new QPlainTextEdit(this);
  m_addressBlock->setObjectName(QStringLiteral("Memo1"));
  m_addressBlock->setAccessibleName(QStringLiteral("Address"));
  m_addressBlock->setReadOnly(true);
  m_addressBlock->setGeometry(kAddressArea);
  m_addressBlock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_addressBlock->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_addressBlock->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QPalette black = m_addressBlock->palette();
  black.setColor(QPalette::Base, Qt::black);
  black.setColor(QPalette::Text, QColor(0xE8, 0xEC, 0xF4));
  m_addressBlock->setPalette(black);
  QFont small = m_addressBlock->font();
  small.setPixelSize(11);
  m_addressBlock->setFont(small);
  QTextOption centred = m_addressBlock->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  m_addressBlock->document()->setDefaultTextOption(centred);
  m_addressBlock->setPlainText(QString::fromLatin1(kMakerAddressBlock));
  // Vertically centre the block in its area.
  const int textHeight =
      m_addressBlock->document()->blockCount() * QFontMetrics(small).lineSpacing();
  m_addressBlock->document()->setDocumentMargin(
      std::max(4, (kAddressArea.height() - textHeight) / 2 - 2));

  m_animationPanel = new QFrame(this);
  m_animationPanel->setObjectName(QStringLiteral("Panel1"));
  m_animationPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  m_animationPanel->setLineWidth(3);
  m_animationPanel->setGeometry(kAddressArea);
  m_animationPanel->setAutoFillBackground(true);
  QPalette panelPalette = m_animationPanel->palette();
  panelPalette.setColor(QPalette::Window, Qt::black);
  m_animationPanel->setPalette(panelPalette);
  m_lightning = new AviPlayer(m_animationPanel);
  m_lightning->setObjectName(QStringLiteral("Animate1"));
  m_lightning->setGeometry(m_animationPanel->contentsRect());
  m_lightning->setPalette(panelPalette);
  if (m_timings.frameMs > 0) m_lightning->SetFrameInterval(m_timings.frameMs);
  m_animationPanel->hide();
  connect(m_lightning, &AviPlayer::Finished, this, &AboutBox::AnimationFinished);
  if (!m_lightning->Open(m_platform.ProgramFolder() + QStringLiteral("lightng2.Avi"))) {
    ReportAnimationFailure(m_prompter);
  }

  m_okButton = new QPushButton(QStringLiteral("OK"), this);
  m_okButton->setObjectName(QStringLiteral("OKButton"));
  m_okButton->setDefault(true);
  m_okButton->setGeometry((kSize.width() - 80) / 2, 352, 80, 26);
  connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

  m_cycleTimer = new QTimer(this);
  m_cycleTimer->setObjectName(QStringLiteral("Timer1"));
  m_cycleTimer->setSingleShot(true);
  connect(m_cycleTimer, &QTimer::timeout, this, &AboutBox::ShowAnimationPanel);
  m_wait.setSingleShot(true);
  connect(&m_wait, &QTimer::timeout, this, [this] {
    if (auto step = std::exchange(m_afterWait, {})) step();
  });
}

void AboutBox::After(int milliseconds, std::function<void()> step) {
  m_afterWait = std::move(step);
  m_wait.start(milliseconds);
}

void AboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // OK is the default button and starts with the focus: Enter on a fresh box closes it, and the
  // links are a Tab away.
  m_okButton->setFocus(Qt::OtherFocusReason);
  m_cycleTimer->start(m_timings.firstDelayMs);
}

void AboutBox::hideEvent(QHideEvent* event) {
  m_cycleTimer->stop();
  m_wait.stop();
  m_afterWait = {};
  m_lightning->Stop();
  QDialog::hideEvent(event);
}

void AboutBox::ShowAnimationPanel() {
  m_cycleTimer->stop();
  m_animationPanel->show();
  m_animationPanel->repaint();
  After(m_timings.waitMs, [this] { PlayAnimation(); });
}

void AboutBox::PlayAnimation() {
  // Frames 1 to 9, once. When the film cannot be played the panel stays and the cycle ends.
  if (!m_lightning->Play(1, 9, 1)) ReportAnimationFailure(m_prompter);
}

void AboutBox::AnimationFinished() {
  After(m_timings.waitMs, [this] {
    m_animationPanel->hide();
    m_cycleTimer->start(m_timings.periodMs);
    emit AnimationCycleEnded();
  });
}

void AboutBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, Qt::white);
  background.setColorAt(1, QColor(0xB4, 0xB8, 0xC0));
  p.fillRect(rect(), background);
}
