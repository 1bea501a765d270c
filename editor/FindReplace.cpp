#include "editor/FindReplace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QTextCursor>

#include "editor/MainWindow.h"
#include "editor/ScriptTextEdit.h"
#include "editor/SearchDialog.h"
#include "editor/TextSearch.h"
#include "platform/Prompter.h"

QPoint PlaceOffHit(const QRect& dialog, const QRect& hit, const QRect& screen) {
  if (!dialog.intersects(hit)) return dialog.topLeft();
  const int below = hit.bottom() + 1 + 8;
  const int above = hit.top() - 8 - dialog.height();
  // Below the line where the screen has room (or is unknown), else above it.
  const bool fitsBelow = screen.isEmpty() || below + dialog.height() <= screen.bottom() + 1;
  const bool fitsAbove = screen.isEmpty() || above >= screen.top();
  const int y = fitsBelow || !fitsAbove ? below : above;
  return {dialog.left(), y};
}

FindReplace::FindReplace(MainWindow& window, ScriptTextEdit& editor, Prompter& prompter)
    : m_window(window), m_editor(editor), m_prompter(prompter) {
  m_findDialog = new SearchDialog(false, &window);
  m_replaceDialog = new SearchDialog(true, &window);
  connect(m_findDialog, &SearchDialog::findNextPressed, this,
          [this] { m_window.RunCommand([this] { FindStep(*m_findDialog); }); });
  connect(m_replaceDialog, &SearchDialog::findNextPressed, this,
          [this] { m_window.RunCommand([this] { FindStep(*m_replaceDialog); }); });
  connect(m_replaceDialog, &SearchDialog::replacePressed, this,
          [this] { m_window.RunCommand([this] { Replace(); }); });
  connect(m_replaceDialog, &SearchDialog::replaceAllPressed, this,
          [this] { m_window.RunCommand([this] { ReplaceAll(); }); });
}

FindReplace::~FindReplace() = default;

void FindReplace::ShowFind() { Show(*m_findDialog); }
void FindReplace::ShowReplace() { Show(*m_replaceDialog); }
void FindReplace::FindNext() { FindStep(*m_findDialog); }

void FindReplace::Show(SearchDialog& dialog) {
  SetSearchRange();
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
}

void FindReplace::SetSearchRange() {
  const QTextCursor cursor = m_editor.textCursor();
  m_searchPos = cursor.selectionStart();
  const qsizetype selected = cursor.selectionEnd() - cursor.selectionStart();
  m_searchSpan = selected > 0 ? selected : m_editor.document()->characterCount() - 1;
}

std::optional<qsizetype> FindReplace::Search(const SearchDialog& dialog) const {
  return FindInDocument(*m_editor.document(), dialog.FindText(), m_searchPos, m_searchSpan,
                        dialog.Options());
}

void FindReplace::FindStep(const SearchDialog& dialog) {
  const std::optional<qsizetype> at = Search(dialog);
  if (!at) return;
  ActivateWindow();
  SelectOccurrence(*at, dialog.FindText().size());
  m_searchPos = *at + dialog.FindText().size();
}

void FindReplace::Replace() {
  const SearchDialog& dialog = *m_replaceDialog;
  const std::optional<qsizetype> at = Search(dialog);
  if (!at) {
    m_prompter.Message(QStringLiteral("Could not find \"%1\" in Script.").arg(dialog.FindText()),
                       MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  SelectOccurrence(*at, dialog.FindText().size());
  ActivateWindow();
  const MessageAnswer answer = m_prompter.Message(
      QStringLiteral("Replace this occurrence of ") + dialog.FindText() + QStringLiteral("? "),
      MessageIcon::Confirmation, MessageButtons::YesNoCancel);
  if (answer == MessageAnswer::Cancel) {
    m_replaceDialog->close();
    return;
  }
  if (answer == MessageAnswer::Yes) ReplaceSelection(dialog.ReplaceText());
  const QTextCursor cursor = m_editor.textCursor();
  m_searchPos = cursor.selectionEnd();
}

void FindReplace::ReplaceAll() {
  const SearchDialog& dialog = *m_replaceDialog;
  const auto close = qScopeGuard([this] { m_replaceDialog->close(); });
  const qsizetype length = dialog.FindText().size();
  MessageAnswer answer = MessageAnswer::Yes;
  int replaced = 0;
  QTextCursor last;
  QElapsedTimer sincePainted;
  sincePainted.start();
  for (std::optional<qsizetype> at = Search(dialog); at; at = Search(dialog)) {
    if (answer != MessageAnswer::All) {
      SelectOccurrence(*at, length);
      ActivateWindow();
      answer = m_prompter.Message(
          QStringLiteral("Replace this occurrence of ") + dialog.FindText() + QStringLiteral("? "),
          MessageIcon::Confirmation, MessageButtons::YesNoCancelAll);
    }
    if (answer == MessageAnswer::Cancel) break;
    if (answer == MessageAnswer::No) {
      m_searchPos = *at + length;
      continue;
    }
    // Every replacement of the run is one step for Undo.
    QTextCursor cursor(m_editor.document());
    cursor.setPosition(static_cast<int>(*at));
    cursor.setPosition(static_cast<int>(*at + length), QTextCursor::KeepAnchor);
    replaced == 0 ? cursor.beginEditBlock() : cursor.joinPreviousEditBlock();
    cursor.insertText(dialog.ReplaceText());  // an ordinary edit: it re-colours the line
    cursor.endEditBlock();
    if (!m_window.IsChanged()) m_window.MarkChanged();
    ++replaced;
    m_searchPos = cursor.position();
    last = cursor;
    if (answer == MessageAnswer::All && sincePainted.elapsed() > 100) {
      // A long run keeps the window painting, and shows where it is.
      m_editor.setTextCursor(cursor);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      sincePainted.restart();
    }
  }
  if (replaced > 0) {
    m_editor.setTextCursor(last);
    m_window.statusBar()->showMessage(
        replaced == 1 ? QStringLiteral("1 occurrence replaced")
                      : QStringLiteral("%L1 occurrences replaced").arg(replaced),
        10000);
  }
}

void FindReplace::SelectOccurrence(qsizetype at, qsizetype length) {
  QTextCursor cursor = m_editor.textCursor();
  cursor.setPosition(static_cast<int>(at));
  cursor.setPosition(static_cast<int>(at + length), QTextCursor::KeepAnchor);
  m_editor.setTextCursor(cursor);
  // An open dialog that covers the hit moves off its line, as other editors' find boxes do.
  for (SearchDialog* dialog : {m_findDialog, m_replaceDialog}) {
    if (dialog == nullptr || !dialog->isVisible()) continue;
    const QRect line = m_editor.cursorRect();
    const QRect hit(m_editor.viewport()->mapToGlobal(QPoint(0, line.top())),
                    QSize(m_editor.viewport()->width(), line.height()));
    const QScreen* screen = dialog->screen();
    const QPoint to = PlaceOffHit(dialog->frameGeometry(), hit,
                                  screen != nullptr ? screen->availableGeometry() : QRect());
    if (to != dialog->frameGeometry().topLeft()) dialog->move(to);
  }
}

void FindReplace::ActivateWindow() {
  m_window.activateWindow();
  m_editor.setFocus();
}

void FindReplace::ReplaceSelection(const QString& text) {
  QTextCursor cursor = m_editor.textCursor();
  cursor.insertText(text);  // an ordinary edit: it re-colours the line and can be undone
  m_editor.setTextCursor(cursor);
  if (!m_window.IsChanged()) m_window.MarkChanged();
}
