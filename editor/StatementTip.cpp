#include "editor/StatementTip.h"

#include <QHelpEvent>
#include <QTextBlock>
#include <QToolTip>

#include "editor/LiveProblems.h"
#include "editor/ScriptTextEdit.h"
#include "script/ScriptAnalysis.h"
#include "script/StatementHelp.h"

namespace {

// The characters of a line as the analysis reads them, without a copy.
std::u16string_view Utf16Of(const QString& line) {
  return {reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size())};
}

// Lines longer than this are not read for a tip: a statement word stands near a line's start.
constexpr int kLongestLineRead = 4096;

}  // namespace

StatementTip::StatementTip(ScriptTextEdit& editor, const LiveProblems& problems)
    : QObject(&editor), m_editor(editor), m_problems(problems) {
  editor.viewport()->installEventFilter(this);
}

QString StatementTip::TipAt(QPoint position) const {
  const QTextCursor cursor = m_editor.cursorForPosition(position);
  const QTextBlock block = cursor.block();
  // The character under the mouse, not the gap nearest to it.
  const QRect caret = m_editor.cursorRect(cursor);
  const int column = cursor.positionInBlock() - (position.x() < caret.left() ? 1 : 0);
  if (column < 0) return {};
  QStringList parts;
  if (const Problem* problem = m_problems.ProblemAt(block.blockNumber(), column)) {
    parts << problem->message;
  }
  if (block.length() - 1 <= kLongestLineRead) {
    const QString line = block.text();
    const LineFacts facts = AnalyseLine(Utf16Of(line), {});
    if (facts.kind == LineFacts::Kind::Statement && column >= static_cast<int>(facts.wordStart) &&
        column < static_cast<int>(facts.wordEnd)) {
      parts.prepend(QString::fromStdString(StatementHelpLine(facts.command)));
    }
  }
  return parts.join(QStringLiteral("\n\n"));
}

bool StatementTip::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QString tip = TipAt(help->pos());
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, m_editor.viewport());
  }
  return true;
}
