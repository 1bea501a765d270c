#include "editor/StatementCompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

#include "editor/ScriptTextEdit.h"
#include "editor/UsageHint.h"
#include "script/CommandTable.h"
#include "script/ScriptAnalysis.h"
#include "script/StatementHelp.h"
#include "script/StatementTable.h"

namespace {

// The characters of a line as the analysis reads them, without a copy.
std::u16string_view Utf16Of(const QString& line) {
  return {reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())};
}

constexpr int kLettersBeforeList = 2;
// A caret further into its line than this is past any statement word, and a line four times as
// long is not read at every key: neither is completed.
constexpr int kFarthestWordEnd = 1024;

bool IsBlank(QChar c) { return c.unicode() <= 32; }

QString Trimmed(std::string_view keyword) {
  while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
  return QString::fromLatin1(keyword.data(), static_cast<qsizetype>(keyword.size()));
}

// The keyword whose terminator (a blank, "=" or "(") was just typed at `caret`, as the first
// word of `line`; -1 for none. The line is not trimmed at its end: "send " is SEND's keyword.
int KeywordEndingAt(const QString& line, int caret) {
  int start = 0;
  while (start < caret && IsBlank(line[start])) ++start;
  if (caret <= start) return -1;
  const QChar last = line[caret - 1];
  if (last != QLatin1Char(' ') && last != QLatin1Char('=') && last != QLatin1Char('(')) return -1;
  const std::string typed = ScriptBytes(Utf16Of(line).substr(
      static_cast<std::size_t>(start), static_cast<std::size_t>(caret - start)));
  const int command = MatchCommand(typed);
  return command >= 0 && CommandTable[command].size() == typed.size() ? command : -1;
}

// The keyword, with its terminator, that a shown word stands for; -1 for none.
int CommandShownAs(const QString& shown) {
  for (std::size_t k = 0; k < CommandTable.size(); ++k) {
    if (StatementFor(static_cast<int>(k)) != nullptr && Trimmed(CommandTable[k]) == shown) {
      return static_cast<int>(k);
    }
  }
  return -1;
}

}  // namespace

std::optional<TypedWord> WordBeforeCaret(const QString& line, int caret) {
  caret = std::clamp(caret, 0, static_cast<int>(line.size()));
  int start = 0;
  while (start < caret && IsBlank(line[start])) ++start;
  if (start == caret) return std::nullopt;
  for (int i = start; i < caret; ++i) {
    if (IsBlank(line[i])) return std::nullopt;
  }
  // A caret inside a word does not complete it.
  if (caret < line.size() && !IsBlank(line[caret])) return std::nullopt;
  return TypedWord{start, line.mid(start, caret - start)};
}

QString InCaseTyped(const QString& keyword, const QString& typed) {
  QString letters;
  for (const QChar c : typed) {
    if (c.isLetter()) letters += c;
  }
  if (letters.isEmpty()) return keyword;
  if (letters == letters.toLower()) return keyword.toLower();
  if (letters.size() > 1 && letters[0].isUpper() && letters.mid(1) == letters.mid(1).toLower()) {
    return keyword.left(1).toUpper() + keyword.mid(1).toLower();
  }
  return keyword;
}

QStringList CompletionWords() {
  QStringList words;
  for (std::size_t k = 0; k < CommandTable.size(); ++k) {
    if (StatementFor(static_cast<int>(k)) == nullptr) continue;
    const QString word = Trimmed(CommandTable[k]);
    if (!words.contains(word)) words << word;
  }
  words.sort(Qt::CaseInsensitive);
  return words;
}

StatementCompletion::StatementCompletion(ScriptTextEdit& editor)
    : QObject(&editor), m_editor(editor), m_usage(new UsageHint(editor)) {
  m_completer = new QCompleter(new QStringListModel(CompletionWords(), this), this);
  m_completer->setCaseSensitivity(Qt::CaseInsensitive);
  m_completer->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
  m_completer->setCompletionMode(QCompleter::PopupCompletion);
  m_completer->setWidget(&editor);
  m_completer->popup()->setAccessibleName(QStringLiteral("Statement completion"));
  connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this,
          &StatementCompletion::Insert);
  // While the list is open, the keys that choose from it are the list's.
  editor.PassOverKeys([this](const QKeyEvent& key) {
    if (!m_completer->popup()->isVisible()) return false;
    switch (key.key()) {
      case Qt::Key_Enter:
      case Qt::Key_Return:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
      case Qt::Key_Escape:
        return true;
      default:
        return false;
    }
  });
  // The text changes after the key that typed it: the word is read then.
  connect(&editor, &ScriptTextEdit::characterTyped, this, [this] { m_typed = true; });
  connect(&editor, &ScriptTextEdit::textEditedByUser, this, &StatementCompletion::Typed);
}

void StatementCompletion::Typed() {
  if (!m_typed) return;
  m_typed = false;
  const QTextCursor cursor = m_editor.textCursor();
  const int caret = cursor.positionInBlock();
  QAbstractItemView* popup = m_completer->popup();
  if (caret > kFarthestWordEnd || cursor.block().length() > 4 * kFarthestWordEnd) {
    popup->hide();
    return;
  }
  const QString line = cursor.block().text();
  // A keyword typed up to its terminator ("GET ", "HOST=", "IF REMOTE-EXISTS(") shows its usage.
  if (const int command = KeywordEndingAt(line, caret); command >= 0) {
    popup->hide();
    ShowHint(command);
    return;
  }
  const std::optional<TypedWord> word = WordBeforeCaret(line, caret);
  if (!word || word->text.size() < kLettersBeforeList) {
    popup->hide();
    return;
  }
  m_completer->setCompletionPrefix(word->text);
  const int count = m_completer->completionCount();
  if (count == 0 || (count == 1 && m_completer->currentCompletion().compare(
                                       word->text, Qt::CaseInsensitive) == 0)) {
    popup->hide();
    return;
  }
  popup->setCurrentIndex(m_completer->completionModel()->index(0, 0));
  QRect at = m_editor.cursorRect();
  at.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
  m_completer->complete(at);
}

void StatementCompletion::Insert(const QString& shown) {
  const int command = CommandShownAs(shown);
  if (command < 0) return;
  QTextCursor cursor = m_editor.textCursor();
  const QString line = cursor.block().text();
  const std::optional<TypedWord> word = WordBeforeCaret(line, cursor.positionInBlock());
  if (!word) return;
  const QString keyword = QString::fromLatin1(CommandTable[command].data(),
                                              static_cast<qsizetype>(CommandTable[command].size()));
  cursor.setPosition(cursor.block().position() + word->start, QTextCursor::KeepAnchor);
  cursor.insertText(InCaseTyped(keyword, word->text));
  m_editor.setTextCursor(cursor);
  emit completed();
  ShowHint(command);
}

void StatementCompletion::ShowHint(int command) {
  const std::string_view usage = StatementUsage(command);
  if (usage.empty()) return;
  m_hint = QString::fromLatin1(usage.data(), static_cast<qsizetype>(usage.size())).trimmed();
  m_usage->ShowAtCaret(m_hint);
}
