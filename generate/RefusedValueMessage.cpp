/*
 * Shows why a value was refused, and writes names from outside so that a message displays their
 * odd characters instead of obeying them; ShownName asks ShownEscaped about one UTF-16 unit at a
 * time.
 */
#include "generate/RefusedValueMessage.h"

#include "platform/Prompter.h"
#include "script/StatementLine.h"

namespace {

// U+FDD0 and U+FDD1 count too: Qt's text documents use them as frame marks.
bool ShownEscaped(char16_t c) {
  return c < 0x20 || c == 0x7F || c == 0x85 || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFDD0 || c == 0xFDD1;
}

}  // namespace

void TellRefusedValue(Prompter& prompter, const RefusedValue& refused) {
  QString text = QString::fromStdString(refused.what());
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  prompter.Message(text + QStringLiteral(".\n\nNothing was written; change it and try again."),
                   MessageIcon::Error, MessageButtons::Ok);
}

QString ShownName(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  for (const QChar ch : name) {
    const char16_t c = ch.unicode();
    if (!ShownEscaped(c)) {
      shown += ch;
    } else if (c < 0x100) {
      // A line feed, 0x0A, becomes \x0a.
      shown += QStringLiteral("\\x%1").arg(static_cast<int>(c), 2, 16, QLatin1Char('0'));
    } else {
      shown += QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0'));
    }
  }
  return shown;
}
