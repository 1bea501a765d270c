#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <optional>

class MainWindow;
class Prompter;
class ScriptTextEdit;
class SearchDialog;

// Find, Find Next, Replace and Replace All over the editor's text. Every search runs forwards
// from a remembered position over a remembered span: both are set when a dialog is shown (from
// the editor's selection, or from the caret to the end), and the position moves on behind every
// hit, replacement and declined occurrence. There is no wrap-around.
// Where a dialog at `dialog` (its frame) goes so as not to cover `hit`, the line of a found
// text: where it is when it does not cover it; else just below the line when `screen` has room
// there, above it when not. An empty `screen` is taken to have room.
QPoint PlaceOffHit(const QRect& dialog, const QRect& hit, const QRect& screen);

class FindReplace : public QObject {
  Q_OBJECT

 public:
  FindReplace(MainWindow& window, ScriptTextEdit& editor, Prompter& prompter);
  ~FindReplace() override;

  // Shows (or shows again) the find or the replace dialog, setting the search range.
  void ShowFind();
  void ShowReplace();
  // A find step with the find dialog's text and options.
  void FindNext();

  qsizetype SearchPos() const { return m_searchPos; }
  qsizetype SearchSpan() const { return m_searchSpan; }

 private:
  void Show(SearchDialog& dialog);
  void SetSearchRange();
  std::optional<qsizetype> Search(const SearchDialog& dialog) const;
  void FindStep(const SearchDialog& dialog);
  void Replace();
  void ReplaceAll();
  void SelectOccurrence(qsizetype at, qsizetype length);
  void ActivateWindow();
  void ReplaceSelection(const QString& text);

  MainWindow& m_window;
  ScriptTextEdit& m_editor;
  Prompter& m_prompter;
  SearchDialog* m_findDialog = nullptr;     // owned by the window
  SearchDialog* m_replaceDialog = nullptr;  // owned by the window
  qsizetype m_searchPos = 0;
  qsizetype m_searchSpan = 0;
};
