#include "platform/ErrorGuard.h"

#include <exception>

bool RunGuarded(Prompter& prompter, const std::function<void()>& command) {
  QString message;
  try {
    command();
    return true;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  } catch (...) {
    message = QStringLiteral("An unknown error occurred.");
  }
  prompter.Message(message, MessageIcon::Error, MessageButtons::Ok);
  return false;
}
