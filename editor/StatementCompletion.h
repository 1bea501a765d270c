#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QCompleter;
class ScriptTextEdit;
class UsageHint;

// Completion of statement words as they are typed: once the first word of a line has two
// characters, a list offers the keywords of the language that begin with them (in any case);
// Enter or Tab takes the chosen one, written in the case the word was typed in. A statement
// word completed, or typed up to its end, shows its usage under the caret.

// The first word of `line` up to `caret`, when the caret stands in it: where it starts, and what
// is typed of it; nothing when the caret is in the blanks before it or past its end.
struct TypedWord {
  int start = 0;
  QString text;
};
std::optional<TypedWord> WordBeforeCaret(const QString& line, int caret);

// `keyword` (as the catalogue writes it, upper case) in the case of `typed`: all lower case when
// every letter typed is; capitalised when only the first letter typed is upper case (and more
// than one letter was typed); else as written.
QString InCaseTyped(const QString& keyword, const QString& typed);

// The keywords offered, as shown: those the runner carries out, without their trailing blank,
// sorted.
QStringList CompletionWords();

class StatementCompletion : public QObject {
  Q_OBJECT

 public:
  explicit StatementCompletion(ScriptTextEdit& editor);

  QCompleter& Completer() const { return *m_completer; }
  // The usage tip last shown at the caret; empty until one was.
  const QString& Hint() const { return m_hint; }

 signals:
  // A keyword was written into the text.
  void completed();

 private:
  void Typed();
  void Insert(const QString& shown);
  void ShowHint(int command);

  ScriptTextEdit& m_editor;
  QCompleter* m_completer = nullptr;
  UsageHint* m_usage = nullptr;
  bool m_typed = false;  // a character was typed, and its change is still to come
  QString m_hint;
};
