#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

struct AviMovie;

// Shows the frames of an uncompressed AVI file, centred in the widget, on the widget's own
// background colour.
class AviPlayer : public QWidget {
  Q_OBJECT

 public:
  explicit AviPlayer(QWidget* parent = nullptr);
  ~AviPlayer() override;

  // Opens the file and shows its first frame. On failure the player shows nothing, and
  // ErrorText() says why.
  bool Open(const QString& path);
  bool IsOpen() const { return m_movie != nullptr; }
  QString ErrorText() const { return m_error; }
  int FrameCount() const;
  int CurrentFrame() const { return m_frame; }
  // Plays frames `from` to `to` (counted from 0) `repeat` times; a `repeat` of 0 or less loops
  // until Stop(). Returns false when no file is open or the range lies outside the film.
  bool Play(int from, int to, int repeat);
  void Stop();
  bool IsPlaying() const { return m_timer.isActive(); }
  // Time between frames; 0 keeps the file's own.
  void SetFrameInterval(int milliseconds);
  QSize sizeHint() const override;

 signals:
  // A play with a count ended after its last frame.
  void Finished();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowFrame(int index);
  void Step();

  std::unique_ptr<AviMovie> m_movie;
  QString m_error;
  QImage m_image;
  QTimer m_timer;
  int m_frame = 0;
  int m_from = 0;
  int m_to = 0;
  int m_repeatsLeft = 0;
  int m_intervalOverride = 0;
};
