#include "app/AboutCommand.h"

#include <QTimer>
#include <memory>

#include "editor/MainWindow.h"
#include "platform/WindowEffect.h"

void ShowAboutBox(MainWindow& window, Prompter& prompter, Platform& platform,
                  AboutTimings timings) {
  auto box = std::make_unique<AboutBox>(prompter, platform, timings, &window);
  QTimer::singleShot(0, box.get(), [shown = box.get()] { ExplodeWindow(*shown); });
  box->exec();
}

void AddAboutCommand(MainWindow& window, Prompter& prompter, Platform& platform) {
  window.AddCommand(Command::About,
                    [&window, &prompter, &platform] { ShowAboutBox(window, prompter, platform); });
}
