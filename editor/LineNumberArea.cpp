#include "editor/LineNumberArea.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "editor/ScriptTextEdit.h"
#include "platform/ReadableColour.h"

namespace {

constexpr int kPadding = 4;

}  // namespace

LineNumberArea::LineNumberArea(ScriptTextEdit& editor) : QWidget(&editor), m_editor(editor) {
  setObjectName(QStringLiteral("LineNumbers"));
  setFocusPolicy(Qt::NoFocus);
  // A text loaded changes the count many times over: the width follows once it is in place.
  m_fit.setSingleShot(true);
  m_fit.setInterval(0);
  connect(&m_fit, &QTimer::timeout, this, &LineNumberArea::Fit);
  // A new text gets its width before it is laid out: widening the gutter after would lay out
  // the lines on screen again. While it goes in a piece at a time, the width stays: following
  // the count of lines in so far would lay out every line in again.
  connect(&editor, &ScriptTextEdit::replacingText, this, [this](const QString& text) {
    m_replacing = true;
    if (m_shown) FitTo(static_cast<int>(text.count(QLatin1Char('\n'))) + 1);
  });
  connect(&editor, &ScriptTextEdit::textReplaced, this, [this] {
    m_replacing = false;
    if (m_shown) Fit();
  });
  connect(&editor, &QPlainTextEdit::blockCountChanged, this, [this] {
    if (m_shown && !m_replacing && !m_fit.isActive()) m_fit.start();
  });
  // The numbers change only when the lines on screen do: a key typed within a line, or the
  // caret's blinking, repaints none of them.
  connect(&editor, &QPlainTextEdit::updateRequest, this, [this](const QRect&, int dy) {
    if (!m_shown) return;
    const int first = m_editor.FirstVisibleLine();
    const int count = m_editor.document()->blockCount();
    if (dy != 0) {
      scroll(0, dy);
    } else if (first != m_firstShown || count != m_countShown) {
      update();
    }
    m_firstShown = first;
    m_countShown = count;
  });
  editor.installEventFilter(this);
  hide();
}

int LineNumberArea::WidthFor(int lineCount) const {
  int digits = 1;
  for (int n = std::max(1, lineCount); n >= 10; n /= 10) ++digits;
  return 2 * kPadding + m_editor.fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void LineNumberArea::SetShown(bool shown) {
  m_shown = shown;
  setVisible(shown);
  m_width = -1;
  m_firstShown = -1;
  Fit();
}

void LineNumberArea::Fit() { FitTo(m_editor.document()->blockCount()); }

void LineNumberArea::FitTo(int lineCount) {
  m_fit.stop();
  const int width = m_shown ? WidthFor(lineCount) : 0;
  if (width != m_width) {
    m_width = width;
    m_editor.SetLeftMargin(width);
  }
  const QRect contents = m_editor.contentsRect();
  const QRect place(contents.left(), contents.top(), width, contents.height());
  if (place != geometry()) setGeometry(place);
}

bool LineNumberArea::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
    if (event->type() == QEvent::FontChange) m_width = -1;
    Fit();
  }
  return QWidget::eventFilter(watched, event);
}

void LineNumberArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The editor's own text colour suits its light ground, not the desktop's window colour the
  // gutter is drawn on: the digits keep their contrast under any palette.
  const QColor ground = palette().color(QPalette::Window);
  painter.fillRect(event->rect(), ground);
  painter.setPen(ReadableOn(palette().color(QPalette::WindowText), ground));
  painter.setFont(m_editor.font());
  // The viewport lies below the editor's frame, as the gutter does: their tops match.
  const int offset = m_editor.viewport()->geometry().top() - m_editor.contentsRect().top();
  m_editor.ForEachVisibleLine([&](int line, int top, int height) {
    if (top + offset > event->rect().bottom() || top + height + offset < event->rect().top()) {
      return;
    }
    painter.drawText(0, top + offset, width() - kPadding, height, Qt::AlignRight | Qt::AlignTop,
                     QString::number(line + 1));
  });
}
