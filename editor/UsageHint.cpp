#include "editor/UsageHint.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include "editor/ScriptTextEdit.h"

UsageHint::UsageHint(ScriptTextEdit& editor) : QLabel(editor.viewport()), m_editor(editor) {
  setObjectName(QStringLiteral("UsageHint"));
  setAccessibleName(QStringLiteral("Statement usage"));
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setMargin(2);
  setAutoFillBackground(true);
  // The palette's own tooltip colours: readable under light and dark themes alike.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
  colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
  setPalette(colours);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  connect(&editor, &QPlainTextEdit::cursorPositionChanged, this, &UsageHint::FollowCaret);
  connect(editor.verticalScrollBar(), &QScrollBar::valueChanged, this, &QWidget::hide);
  connect(editor.horizontalScrollBar(), &QScrollBar::valueChanged, this, &QWidget::hide);
  editor.installEventFilter(this);
}

void UsageHint::ShowAtCaret(const QString& usage) {
  setText(usage);
  adjustSize();
  const QRect caret = m_editor.cursorRect();
  const QRect area = m_editor.viewport()->rect();
  QPoint at = caret.bottomLeft() + QPoint(0, 2);
  // Above the line when there is no room under it; never past the right edge.
  if (at.y() + height() > area.bottom()) at.setY(caret.top() - height() - 2);
  at.setX(std::max(0, std::min(at.x(), area.right() - width())));
  move(at);
  m_line = m_editor.textCursor().blockNumber();
  show();
  raise();
}

void UsageHint::FollowCaret() {
  if (isVisible() && m_editor.textCursor().blockNumber() != m_line) hide();
}

bool UsageHint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_editor && isVisible()) {
    // The completion list takes the focus while it is open; that is no leaving.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      hide();
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      hide();
    }
  }
  return QLabel::eventFilter(watched, event);
}
