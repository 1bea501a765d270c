#include "app/AviPlayer.h"

#include <QPainter>
#include <algorithm>

#include "app/AviFile.h"

AviPlayer::AviPlayer(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  connect(&m_timer, &QTimer::timeout, this, &AviPlayer::Step);
}

AviPlayer::~AviPlayer() = default;

bool AviPlayer::Open(const QString& path) {
  Stop();
  m_movie.reset();
  m_image = QImage();
  try {
    m_movie = std::make_unique<AviMovie>(ReadAviFile(path.toStdString()));
  } catch (const AviError& e) {
    m_error = QStringLiteral("%1: %2").arg(path, QString::fromStdString(e.what()));
    update();
    return false;
  }
  m_error.clear();
  ShowFrame(0);
  updateGeometry();
  return true;
}

int AviPlayer::FrameCount() const { return m_movie ? m_movie->FrameCount() : 0; }

bool AviPlayer::Play(int from, int to, int repeat) {
  if (!m_movie || from < 0 || to < from || to >= m_movie->FrameCount()) return false;
  m_from = from;
  m_to = to;
  m_repeatsLeft = repeat;
  ShowFrame(from);
  const int fileInterval = static_cast<int>(m_movie->microSecPerFrame / 1000);
  m_timer.start(m_intervalOverride > 0 ? m_intervalOverride : std::clamp(fileInterval, 10, 1000));
  return true;
}

void AviPlayer::Stop() { m_timer.stop(); }

void AviPlayer::SetFrameInterval(int milliseconds) { m_intervalOverride = milliseconds; }

void AviPlayer::Step() {
  if (m_frame < m_to) {
    ShowFrame(m_frame + 1);
    return;
  }
  if (m_repeatsLeft > 0 && --m_repeatsLeft == 0) {
    m_timer.stop();
    emit Finished();
    return;
  }
  ShowFrame(m_from);
}

void AviPlayer::ShowFrame(int index) {
  m_frame = index;
  const std::vector<std::uint32_t> pixels = m_movie->DecodeFrame(index);
  QImage frame(m_movie->width, m_movie->height, QImage::Format_RGB32);
  for (int y = 0; y < m_movie->height; ++y) {
    std::copy_n(pixels.data() + static_cast<std::size_t>(y) * m_movie->width, m_movie->width,
                reinterpret_cast<std::uint32_t*>(frame.scanLine(y)));
  }
  m_image = std::move(frame);
  update();
}

QSize AviPlayer::sizeHint() const { return m_image.isNull() ? QSize(32, 32) : m_image.size(); }

void AviPlayer::paintEvent(QPaintEvent*) {
  if (m_image.isNull()) return;
  QPainter painter(this);
  const QRect target(QPoint((width() - m_image.width()) / 2, (height() - m_image.height()) / 2),
                     m_image.size());
  painter.drawImage(target, m_image);
}
