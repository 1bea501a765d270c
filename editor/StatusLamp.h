#pragma once

#include <QTimer>
#include <QWidget>

// The change lamp of the status bar: lit and blinking while on, dark and still while off.
class StatusLamp : public QWidget {
  Q_OBJECT

 public:
  explicit StatusLamp(QWidget* parent = nullptr);
  void SetOn(bool on);
  bool IsOn() const { return m_on; }
  bool IsBlinking() const { return m_blink.isActive(); }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer m_blink;
  bool m_on = false;
  bool m_litPhase = false;
};
