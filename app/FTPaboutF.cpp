#include "app/FTPaboutF.h"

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

TFTPabout::TFTPabout(Prompter& prompter, Platform& platform, AboutTimings timings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_prompter(prompter),
      m_platform(platform),
      m_timings(timings) {
  setObjectName(QStringLiteral("FTPabout"));
  setWindowTitle(QString::fromLatin1(kProductName) + QStringLiteral(" - About..."));
  setFixedSize(kSize);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), kSize);
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  Label1 = CentredLabel(this, QStringLiteral("FTP"), 26, true, QRect(0, 8, kSize.width(), 32));
  Label1->setObjectName(QStringLiteral("Label1"));
  QPalette grey = Label1->palette();
  grey.setColor(QPalette::WindowText, QColor(0x55, 0x5E, 0x70));
  Label1->setPalette(grey);

  Label2 = new GradientText(QString::fromLatin1(kProductName), 46);
  Label2->setParent(this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(0, 38, kSize.width(), 56);

  Label3 = CentredLabel(this, QString::fromLatin1(kVersionText), 13, true,
                        QRect(0, 96, kSize.width(), 18));
  Label3->setObjectName(QStringLiteral("Label3"));
  Label4 = CentredLabel(this, QString::fromLatin1(kMakerLine), 12, false,
                        QRect(0, 116, kSize.width(), 18));
  Label4->setObjectName(QStringLiteral("Label4"));

  Label5 = new LinkLabel(QString::fromLatin1(kMakerMail), this);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label6 = new LinkLabel(QString::fromLatin1(kMakerWeb), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  int linkTop = 138;
  for (LinkLabel* link : {Label5, Label6}) {
    link->setAlignment(Qt::AlignCenter);
    link->adjustSize();
    const int linkWidth = link->sizeHint().width() + 4;
    link->setGeometry((kSize.width() - linkWidth) / 2, linkTop, linkWidth, 17);
    linkTop += 18;
  }
  connect(Label5, &LinkLabel::clicked, this, [this] {
    m_platform.OpenDocument(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(kMakerMail)));
  });
  connect(Label6, &LinkLabel::clicked, this,
          [this] { m_platform.OpenDocument(QUrl(QString::fromLatin1(kMakerWebUrl))); });

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setGeometry(kAddressArea);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  QPalette black = Memo1->palette();
  black.setColor(QPalette::Base, Qt::black);
  black.setColor(QPalette::Text, QColor(0xE8, 0xEC, 0xF4));
  Memo1->setPalette(black);
  QFont small = Memo1->font();
  small.setPixelSize(11);
  Memo1->setFont(small);
  QTextOption centred = Memo1->document()->defaultTextOption();
  centred.setAlignment(Qt::AlignHCenter);
  Memo1->document()->setDefaultTextOption(centred);
  Memo1->setPlainText(QString::fromLatin1(kMakerAddressBlock));
  // Vertically centre the block in its area.
  const int textHeight = Memo1->document()->blockCount() * QFontMetrics(small).lineSpacing();
  Memo1->document()->setDocumentMargin(std::max(4, (kAddressArea.height() - textHeight) / 2 - 2));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(3);
  Panel1->setGeometry(kAddressArea);
  Panel1->setAutoFillBackground(true);
  QPalette panelPalette = Panel1->palette();
  panelPalette.setColor(QPalette::Window, Qt::black);
  Panel1->setPalette(panelPalette);
  Animate1 = new AviPlayer(Panel1);
  Animate1->setObjectName(QStringLiteral("Animate1"));
  Animate1->setGeometry(Panel1->contentsRect());
  Animate1->setPalette(panelPalette);
  if (m_timings.frameMs > 0) Animate1->SetFrameInterval(m_timings.frameMs);
  Panel1->hide();
  connect(Animate1, &AviPlayer::Finished, this, &TFTPabout::AnimationFinished);
  if (!Animate1->Open(m_platform.ProgramFolder() + QStringLiteral("lightng2.Avi"))) {
    ReportAnimationFailure(m_prompter);
  }

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  OKButton->setGeometry((kSize.width() - 80) / 2, 352, 80, 26);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  Timer1.setObjectName(QStringLiteral("Timer1"));
  Timer1.setSingleShot(true);
  connect(&Timer1, &QTimer::timeout, this, &TFTPabout::Timer1Timer);
  m_wait.setSingleShot(true);
  connect(&m_wait, &QTimer::timeout, this, [this] {
    if (auto step = std::exchange(m_afterWait, {})) step();
  });
}

void TFTPabout::After(int milliseconds, std::function<void()> step) {
  m_afterWait = std::move(step);
  m_wait.start(milliseconds);
}

void TFTPabout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Timer1.start(m_timings.firstDelayMs);
}

void TFTPabout::hideEvent(QHideEvent* event) {
  Timer1.stop();
  m_wait.stop();
  m_afterWait = {};
  Animate1->Stop();
  QDialog::hideEvent(event);
}

void TFTPabout::Timer1Timer() {
  Timer1.stop();
  Panel1->show();
  Panel1->repaint();
  After(m_timings.waitMs, [this] { PlayAnimation(); });
}

void TFTPabout::PlayAnimation() {
  // Frames 1 to 9, once. When the film cannot be played the panel stays and the cycle ends.
  if (!Animate1->Play(1, 9, 1)) ReportAnimationFailure(m_prompter);
}

void TFTPabout::AnimationFinished() {
  After(m_timings.waitMs, [this] {
    Panel1->hide();
    Timer1.start(m_timings.periodMs);
    emit AnimationCycleEnded();
  });
}

void TFTPabout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, Qt::white);
  background.setColorAt(1, QColor(0xB4, 0xB8, 0xC0));
  p.fillRect(rect(), background);
}
