#pragma once

#include <QString>
#include <stdexcept>

// A failed file, registry or shell operation, carrying the message the user is shown.
class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};
