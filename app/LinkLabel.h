#pragma once

#include <QLabel>

// A label that acts as a link: blue, bold and underlined while pointed at or focused, black and
// bold otherwise; a click, or Enter or Space while it has the focus, emits `clicked`.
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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetHighlighted(bool on);
  bool m_highlighted = false;
};
