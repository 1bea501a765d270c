#pragma once

#include <QLabel>

// A label that acts as a link: blue, bold and underlined while pointed at, black and bold
// otherwise; a click emits `clicked`.
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
  bool IsHighlighted() const { return m_highlighted; }

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHighlighted(bool on);
  bool m_highlighted = false;
};
