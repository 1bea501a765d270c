#include "app/FirstPaintReport.h"

#include <unistd.h>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace {

// Watches the window for its first paint, writes the line after it, and goes.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      watched->removeEventFilter(this);
      // Queued: the paint this event asks for comes first.
      QTimer::singleShot(0, this, [this] {
        static constexpr char kShown[] = "shown\n";
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, kShown, sizeof kShown - 1);
        deleteLater();
      });
    }
    return false;
  }
};

}  // namespace

void ReportFirstPaint(QWidget& window) {
  if (qEnvironmentVariableIsSet("VX_REPORT_SHOWN")) new FirstPaintWatch(window);
}
