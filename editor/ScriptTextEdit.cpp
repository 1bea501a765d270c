#include "editor/ScriptTextEdit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include "editor/ScriptText.h"

namespace {

// A typed character, as opposed to a key combination: Ctrl+C yields a control character that is
// not typing, while AltGr (Ctrl+Alt) combinations are.
bool IsTypedCharacter(const QKeyEvent* event) {
  if (event->text().isEmpty()) return false;
  const QChar ch = event->text().front();
  Qt::KeyboardModifiers m = event->modifiers();
  if ((m & Qt::ControlModifier) && !(m & Qt::AltModifier)) return false;
  return ch.isPrint() || ch == QLatin1Char('\r') || ch == QLatin1Char('\t') ||
         ch == QLatin1Char('\b');
}

}  // namespace

ScriptTextEdit::ScriptTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(13);
  setFont(font);
  RebuildFormats();
  ResetStyles();
  connect(document(), &QTextDocument::contentsChange, this, &ScriptTextEdit::OnContentsChange);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &ScriptTextEdit::FollowCaretLine);
  for (QObject* child : children()) {
    if (child->inherits("QWidgetTextControl")) m_textControl = child;
  }
  if (m_textControl != nullptr) m_textControl->installEventFilter(this);
}

void ScriptTextEdit::KeepGlyphsOfLongLine(const QTextBlock& block) {
  if (block.length() > kLongLine && !block.layout()->cacheEnabled()) {
    block.layout()->setCacheEnabled(true);
  }
}

void ScriptTextEdit::FollowCaretLine() {
  m_steadyCaret = textCursor().block().length() > kLongLine;
}

void ScriptTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  m_doubleClicked.start();
  QPlainTextEdit::mouseDoubleClickEvent(event);
}

bool ScriptTextEdit::eventFilter(QObject* watched, QEvent* event) {
  // The control's timers blink the caret and end the time for a triple click after a double
  // one; in a long line only the latter runs.
  if (watched == m_textControl && event->type() == QEvent::Timer && m_steadyCaret &&
      !(m_doubleClicked.isValid() &&
        m_doubleClicked.elapsed() <= QApplication::doubleClickInterval() + 100)) {
    return true;
  }
  return QPlainTextEdit::eventFilter(watched, event);
}

void ScriptTextEdit::RebuildFormats() {
  const QColor windowText = palette().color(QPalette::Active, QPalette::Text);
  for (int i = 0; i < 8; ++i) {
    QTextCharFormat f;
    switch (static_cast<StyleColour>(i & 3)) {
      case StyleColour::Default:
        break;
      case StyleColour::Red:
        f.setForeground(QColor(255, 0, 0));
        break;
      case StyleColour::Blue:
        f.setForeground(QColor(0, 0, 255));
        break;
      case StyleColour::WindowText:
        f.setForeground(windowText);
        break;
    }
    f.setFontWeight((i & 4) ? QFont::Bold : QFont::Normal);
    m_formats[static_cast<size_t>(i)] = f;
  }
}

void ScriptTextEdit::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) RebuildFormats();
}

int ScriptTextEdit::LineCount() const {
  return document()->isEmpty() ? 0 : document()->blockCount();
}

QString ScriptTextEdit::LineText(int line) const {
  return document()->findBlockByNumber(line).text();
}

QStringList ScriptTextEdit::Lines() const {
  QStringList lines;
  if (document()->isEmpty()) return lines;
  lines.reserve(document()->blockCount());
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) lines << b.text();
  return lines;
}

void ScriptTextEdit::SetLines(const QStringList& lines) { SetText(lines.join(QLatin1Char('\n'))); }

void ScriptTextEdit::ResetStyles() {
  m_colourFrom = -1;
  std::vector<int> lengths;
  lengths.reserve(static_cast<size_t>(document()->blockCount()));
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    lengths.push_back(b.length() - 1);
    KeepGlyphsOfLongLine(b);
  }
  m_styles.Reset(lengths);
  FollowCaretLine();
  m_blockCount = document()->blockCount();
}

void ScriptTextEdit::OnContentsChange(int position, int removed, int added) {
  if (!m_tracking) return;
  QTextDocument* doc = document();
  const int lastPosition = doc->characterCount() - 1;
  QTextBlock first = doc->findBlock(std::min(position, lastPosition));
  QTextBlock last = doc->findBlock(std::clamp(position + added, 0, lastPosition));
  const int newCount = last.blockNumber() - first.blockNumber() + 1;
  const int oldCount = newCount - (doc->blockCount() - m_blockCount);
  std::vector<int> lengths;
  for (QTextBlock b = first;; b = b.next()) {
    lengths.push_back(b.length() - 1);
    KeepGlyphsOfLongLine(b);
    if (b == last) break;
  }
  m_styles.Replace(first.blockNumber(), oldCount, position - first.position(), removed, added,
                   lengths);
  // Lines not yet coloured keep their place: an edit before them moves them.
  if (m_colourFrom >= 0 && first.blockNumber() < m_colourFrom) {
    m_colourFrom = std::max(first.blockNumber(), m_colourFrom + newCount - oldCount);
  }
  m_blockCount = doc->blockCount();
  for (QTextBlock b = first;; b = b.next()) {
    if (m_colourChangedLines) {
      const ColourRule rule = ColourRuleForLine(Utf16View(b.text()));
      if (rule.kind != ColourKind::Other) m_styles.Apply(b.blockNumber(), rule);
    }
    PushFormats(b);
    if (b == last) break;
  }
}

bool ScriptTextEdit::UndoEdit() {
  const int before = document()->revision();
  m_colourChangedLines = true;
  undo();
  m_colourChangedLines = false;
  return document()->revision() != before;
}

bool ScriptTextEdit::RedoEdit() {
  const int before = document()->revision();
  m_colourChangedLines = true;
  redo();
  m_colourChangedLines = false;
  return document()->revision() != before;
}

QList<QTextLayout::FormatRange> ScriptTextEdit::FormatRanges(int line) const {
  if (m_colourFrom >= 0 && line >= m_colourFrom) ColourRemainingLines();
  QList<QTextLayout::FormatRange> ranges;
  int column = 0;
  for (const StyleRun& run : m_styles.Runs(line)) {
    if (run.style != CharStyle{}) {
      int index = static_cast<int>(run.style.colour) | (run.style.bold ? 4 : 0);
      ranges.append({column, run.length, m_formats[static_cast<size_t>(index)]});
    }
    column += run.length;
  }
  return ranges;
}

void ScriptTextEdit::PushFormats(const QTextBlock& block) {
  m_styles.TakeStale(block.blockNumber());
  block.layout()->setFormats(FormatRanges(block.blockNumber()));
  document()->markContentsDirty(block.position(), block.length());
}

void ScriptTextEdit::ApplyColourRule(int line, const ColourRule& rule) {
  if (line < 0 || line >= m_styles.LineCount() || rule.kind == ColourKind::Other) return;
  m_styles.Apply(line, rule);
  PushFormats(document()->findBlockByNumber(line));
}

void ScriptTextEdit::ApplyColourRulesToAllLines() {
  if (document()->isEmpty()) return;
  // The lines a window can show first are coloured now; the rest in idle time, or at once when
  // something asks for their styles (ColourRemainingLines).
  constexpr int kAtOnce = 400;
  m_colourFrom = 0;
  ColourLines(kAtOnce);
  if (m_colourFrom >= 0) QTimer::singleShot(0, this, [this] { ColourInIdleTime(); });
  // Laying out every block again costs as much as loading the text; the formatting reaches a
  // block's layout when the block is first drawn.
  if (!Updating()) PushVisibleFormats();
}

void ScriptTextEdit::ColourLines(int count) const {
  if (m_colourFrom < 0) return;
  const int end = std::min(m_styles.LineCount(), m_colourFrom + count);
  QTextBlock b = document()->findBlockByNumber(m_colourFrom);
  for (int line = m_colourFrom; line < end && b.isValid(); ++line, b = b.next()) {
    ColourRule rule = ColourRuleForLine(Utf16View(b.text()));
    if (rule.kind != ColourKind::Other) m_styles.Apply(line, rule);
  }
  m_colourFrom = end >= m_styles.LineCount() ? -1 : end;
}

void ScriptTextEdit::ColourRemainingLines() const { ColourLines(m_styles.LineCount()); }

void ScriptTextEdit::ColourInIdleTime() {
  if (m_colourFrom < 0 || m_loading) return;
  ColourLines(5000);
  if (m_colourFrom >= 0) {
    QTimer::singleShot(0, this, [this] { ColourInIdleTime(); });
  } else {
    PushVisibleFormats();
  }
}

void ScriptTextEdit::PushVisibleFormats() {
  if (m_loading) return;  // the styles are those of the text before
  const int height = viewport()->height();
  const QPointF offset = contentOffset();
  for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
    if (blockBoundingGeometry(b).translated(offset).top() > height) break;
    if (m_colourFrom >= 0 && b.blockNumber() >= m_colourFrom) ColourRemainingLines();
    if (m_styles.TakeStale(b.blockNumber())) PushFormats(b);
  }
}

void ScriptTextEdit::paintEvent(QPaintEvent* event) {
  PushVisibleFormats();
  QPlainTextEdit::paintEvent(event);
}

namespace {

// Where the piece of a text from `from` on ends: after the line end that follows kLoadPiece
// characters, or at the end.
qsizetype PieceEnd(const QString& text, qsizetype from) {
  if (text.size() - from <= ScriptTextEdit::kLoadPiece) return text.size();
  const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), from + ScriptTextEdit::kLoadPiece);
  return lineEnd < 0 ? text.size() : lineEnd + 1;
}

}  // namespace

void ScriptTextEdit::SetText(const QString& text) {
  const int generation = ++m_loadGeneration;
  emit replacingText(text);
  m_tracking = false;
  m_loading = true;
  m_colourFrom = -1;
  qsizetype end = PieceEnd(text, 0);
  setPlainText(end == text.size() ? text : text.left(end));
  if (end < text.size()) {
    // The rest goes on at the end, where no undo step is kept of it.
    document()->setUndoRedoEnabled(false);
    emit loadProgress(end, text.size());
    while (end < text.size()) {
      // The window shows the progress and stays painted; keys and clicks wait for the end.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      if (generation != m_loadGeneration) return;  // another text was put in meanwhile
      const qsizetype from = std::exchange(end, PieceEnd(text, end));
      QTextCursor atEnd(document());
      atEnd.movePosition(QTextCursor::End);
      atEnd.insertText(text.mid(from, end - from));
      emit loadProgress(end, text.size());
    }
  }
  document()->setUndoRedoEnabled(true);
  m_loading = false;
  m_tracking = true;
  ResetStyles();
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    if (b.length() > kLongLine) {
      emit longLineLoaded(b.blockNumber(), b.length() - 1);
      break;
    }
  }
  emit textReplaced();
}

int ScriptTextEdit::CaretLine() const {
  return document()->findBlock(textCursor().selectionStart()).blockNumber();
}

void ScriptTextEdit::MoveCaretToLine(int line) {
  line = std::clamp(line, 0, std::max(document()->blockCount() - 1, 0));
  QTextCursor c(document()->findBlockByNumber(line));
  setTextCursor(c);
}

void ScriptTextEdit::SetSelectionLength(int length) {
  QTextCursor c = textCursor();
  int start = c.selectionStart();
  c.setPosition(start);
  c.setPosition(std::min(start + length, document()->characterCount() - 1),
                QTextCursor::KeepAnchor);
  setTextCursor(c);
}

void ScriptTextEdit::InsertText(const QString& text) {
  QTextCursor c = textCursor();
  c.insertText(text);
  setTextCursor(c);
}

void ScriptTextEdit::ReplaceLine(int line, const QString& text) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  QTextCursor c(block);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.insertText(text);
  setTextCursor(c);
}

void ScriptTextEdit::CollapseSelection() {
  QTextCursor c = textCursor();
  if (!c.hasSelection()) return;
  c.setPosition(c.selectionStart());
  setTextCursor(c);
}

void ScriptTextEdit::BeginUpdate() {
  if (m_updateDepth++ == 0) viewport()->setUpdatesEnabled(false);
}

void ScriptTextEdit::EndUpdate() {
  if (m_updateDepth == 0) return;
  if (--m_updateDepth == 0) {
    viewport()->setUpdatesEnabled(true);
    viewport()->update();
  }
}

int ScriptTextEdit::FirstVisibleLine() const { return firstVisibleBlock().blockNumber(); }

int ScriptTextEdit::VisibleLineCount() const {
  const int lineHeight = std::max(1, fontMetrics().lineSpacing());
  return viewport()->height() / lineHeight + 1;
}

void ScriptTextEdit::ForEachVisibleLine(
    const std::function<void(int line, int top, int height)>& visit) const {
  const int height = viewport()->height();
  const QPointF offset = contentOffset();
  for (QTextBlock b = firstVisibleBlock(); b.isValid(); b = b.next()) {
    const QRectF box = blockBoundingGeometry(b).translated(offset);
    if (box.top() > height) break;
    visit(b.blockNumber(), qRound(box.top()), qRound(box.height()));
  }
}

void ScriptTextEdit::keyPressEvent(QKeyEvent* event) {
  if (m_passOver && m_passOver(*event)) {
    event->ignore();
    return;
  }
  // Tab types a tab, as in other text editors; Ctrl+Tab and Ctrl+Shift+Tab lead out.
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
      (event->modifiers() & Qt::ControlModifier)) {
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    // The editor's own focusNextPrevChild keeps the focus while it is editable.
    QWidget::focusNextPrevChild(!back);
    return;
  }
  // Shift+F10 opens the context menu at the caret, as the Menu key does.
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier &&
      contextMenuPolicy() == Qt::CustomContextMenu) {
    emit customContextMenuRequested(cursorRect().center());
    return;
  }
  // The editor's own Undo and Redo keys colour what they bring back, as the menu's do.
  if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    if (event->matches(QKeySequence::Undo) ? UndoEdit() : RedoEdit()) emit textEditedByUser();
    return;
  }
  if (IsTypedCharacter(event)) emit characterTyped(event->text().front());
  const int before = document()->revision();
  QPlainTextEdit::keyPressEvent(event);
  if (document()->revision() != before) emit textEditedByUser();
}

void ScriptTextEdit::dropEvent(QDropEvent* event) {
  const int before = document()->revision();
  QPlainTextEdit::dropEvent(event);
  if (document()->revision() != before) emit textEditedByUser();
}

void ScriptTextEdit::CutToClipboard() {
  const int before = document()->revision();
  cut();
  if (document()->revision() != before) emit textEditedByUser();
}

// A clipboard that no program owns may offer no data at all (Qt's own paste then reads through
// a null pointer); only text is ever inserted.
bool ScriptTextEdit::canInsertFromMimeData(const QMimeData* source) const {
  return source != nullptr && source->hasText();
}

void ScriptTextEdit::insertFromMimeData(const QMimeData* source) {
  if (!canInsertFromMimeData(source)) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void ScriptTextEdit::PasteFromClipboard() {
  const int before = document()->revision();
  paste();
  if (document()->revision() != before) emit textEditedByUser();
}

void ScriptTextEdit::mousePressEvent(QMouseEvent* event) {
  emit mousePressed(event->position().toPoint());
  QPlainTextEdit::mousePressEvent(event);
}
