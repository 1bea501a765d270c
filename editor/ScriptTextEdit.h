#pragma once

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextLayout>
#include <array>
#include <functional>

#include "editor/LineStyles.h"

// The script editor control: a plain-text editor without wrapping whose character colours and
// weights are kept in LineStyles and drawn through the blocks' layouts, so that colouring never
// becomes an undo step and never clears the redo history. It offers the view operations the main
// window works with: lines, caret line, selection, repaint suspension.
//
// The colours reach a block's layout only when the block is drawn (or when one line is coloured
// on its own): after loading, the layouts of blocks that were never on screen carry no formats.
// Whoever needs the colours of every line, such as printing, takes them from Styles(), the
// colouring model, never from the layouts.
//
// A line longer than kLongLine characters costs Qt a new shaping of the whole line whenever it is
// drawn or the caret is placed in it: such a line keeps its shaped glyphs (more memory, drawn
// without shaping again), and while the caret is in one it does not blink, since every blink
// draws the whole line again.
class ScriptTextEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kLongLine = 100'000;

  explicit ScriptTextEdit(QWidget* parent = nullptr);

  // An empty document has no lines.
  int LineCount() const;
  QString LineText(int line) const;
  QStringList Lines() const;
  // Replaces the whole text, unformatted; the undo history starts afresh. A text of more than
  // kLoadPiece characters goes in a piece at a time, with loadProgress after each and the
  // window's other events (user input excepted) handled between them; a text put in meanwhile
  // replaces it.
  void SetLines(const QStringList& lines);
  // The same, from the lines joined by "\n".
  void SetText(const QString& text);
  static constexpr qsizetype kLoadPiece = 1024 * 1024;

  int CaretLine() const;
  // Clamps the line, empties the selection and puts the caret at the line's start.
  void MoveCaretToLine(int line);
  void SetSelectionLength(int length);
  // Selection start, keeping nothing selected.
  void CollapseSelection();

  // Replaces the selection with the text (inserts it at the caret when nothing is selected), as
  // one undo step; the caret ends after it. "\n" starts a new line.
  void InsertText(const QString& text);
  // Replaces one line's text, as one undo step; the caret ends at the line's end.
  void ReplaceLine(int line, const QString& text);

  // Clipboard commands that report a change of the text.
  void CutToClipboard();
  void PasteFromClipboard();
  // Undo and Redo, which colour the lines they bring back as their text is coloured; true when
  // the text changed.
  bool UndoEdit();
  bool RedoEdit();

  // The first line on screen, and about how many lines the screen holds.
  int FirstVisibleLine() const;
  int VisibleLineCount() const;
  // Calls `visit` for each line on screen, from the top: its number and its top and height in
  // the viewport's coordinates.
  void ForEachVisibleLine(const std::function<void(int line, int top, int height)>& visit) const;
  // Room left of the text, for a gutter drawn over it.
  void SetLeftMargin(int width) { setViewportMargins(width, 0, 0, 0); }
  // Keys the editor passes over while `passOver` answers true for them (a completion list takes
  // Enter and Tab from it); they go to whoever set it, unhandled.
  void PassOverKeys(std::function<bool(const QKeyEvent&)> passOver) {
    m_passOver = std::move(passOver);
  }

  // Repainting is suspended while at least one bracket is open; leaving the outermost repaints.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return m_updateDepth > 0; }

  void ApplyColourRule(int line, const ColourRule& rule);
  // Computes and applies ColourRuleForLine for every line, with one relayout at the end.
  void ApplyColourRulesToAllLines();

  CharStyle StyleAt(int line, int column) const {
    if (m_colourFrom >= 0 && line >= m_colourFrom) ColourRemainingLines();
    return m_styles.StyleAt(line, column);
  }
  const LineStyles& Styles() const {
    ColourRemainingLines();
    return m_styles;
  }
  // A line's colours from the colouring model, as layout formats.
  QList<QTextLayout::FormatRange> FormatRanges(int line) const;

 signals:
  void characterTyped(QChar ch);
  // The user changed the text with a key (pasting, cutting, undoing, redoing among them), by
  // dropping text or through the clipboard commands.
  void textEditedByUser();
  void mousePressed(QPoint position);
  // A long text is going in: `done` of its `total` characters are in; done == total at the end.
  void loadProgress(qint64 done, qint64 total);
  // The text put in holds a line longer than kLongLine: the first such line (from 0), its length.
  void longLineLoaded(int line, int length);
  // SetText or SetLines are about to put this whole new text in place, and have put it.
  void replacingText(const QString& text);
  void textReplaced();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnContentsChange(int position, int removed, int added);
  static void KeepGlyphsOfLongLine(const QTextBlock& block);
  void FollowCaretLine();
  void PushFormats(const QTextBlock& block);
  void PushVisibleFormats();
  void ResetStyles();
  void RebuildFormats();

  // Colouring of a whole text, lines from m_colourFrom on still to do (-1: none), in idle time
  // or as soon as their styles are asked for; the styles are a cache of the rules, so computing
  // them on a const path is no change that callers could see.
  void ColourLines(int count) const;
  void ColourRemainingLines() const;
  void ColourInIdleTime();
  mutable LineStyles m_styles;
  mutable int m_colourFrom = -1;
  std::array<QTextCharFormat, 8> m_formats;  // by colour (0-3) and bold (+4)
  std::function<bool(const QKeyEvent&)> m_passOver;
  int m_updateDepth = 0;
  int m_blockCount = 1;
  bool m_tracking = true;
  bool m_colourChangedLines = false;  // while an undo or redo runs
  QObject* m_textControl = nullptr;   // Qt's own, which blinks the caret on its timer
  bool m_steadyCaret = false;         // the caret is in a long line and does not blink
  QElapsedTimer m_doubleClicked;      // a triple click is told by the control's timer
  bool m_loading = false;             // a text is going in a piece at a time: no styles yet
  int m_loadGeneration = 0;           // counts the texts put in
};
