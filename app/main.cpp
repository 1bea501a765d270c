#include <QAbstractAnimation>
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPointer>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/AboutBox.h"
#include "app/FirstPaintReport.h"
#include "app/ShellTexts.h"
#include "app/SplashScreen.h"
#include "app/SubsystemCommands.h"
#include "editor/MainWindow.h"
#include "platform/LinuxPlatform.h"
#include "platform/QtPrompter.h"
#include "platform/WindowEffect.h"

namespace {

// Shows the splash window and starts its opening effect; the main window is built while the
// effect plays. Returns the effect's animation (gone once it ends), or null when there is none.
QPointer<QAbstractAnimation> ShowSplash(SplashScreen& splash) {
  splash.show();
  QPointer<QAbstractAnimation> opening = ExplodeWindow(splash);
  splash.repaint();
  QCoreApplication::processEvents();
  return opening;
}

// Lets the splash's opening effect end, when building the main window took less time than it.
void FinishOpening(const QPointer<QAbstractAnimation>& opening) {
  if (opening) CatchUpWithClock(*opening);  // it has been playing while the window was built
  if (!opening || opening->state() != QAbstractAnimation::Running) return;
  QEventLoop loop;
  QObject::connect(opening, &QAbstractAnimation::finished, &loop, &QEventLoop::quit);
  QObject::connect(opening, &QObject::destroyed, &loop, &QEventLoop::quit);
  loop.exec();
}

// What "vornex --help" prints, before any window (and without a display).
constexpr char kUsage[] =
    "usage: vornex [SCRIPT.ftp]\n"
    "The Vornex Textorin editor of FTP automation scripts: it keeps a library of .ftp scripts\n"
    "(in Scripts beside the program, or in ~/.local/share/vornex/Scripts when the program's\n"
    "folder lies under /usr or cannot be written), colours and checks them, generates them\n"
    "from a template or a wizard, runs them through vxexec and shows the run and its log,\n"
    "adds them to the file manager's Send-To menu, registers the .ftp file type and builds\n"
    "standalone programs from them.\n"
    "Given SCRIPT.ftp, the editor opens it, with its folder in the script list.\n"
    "--help (or -h) prints this text.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  QApplication app(argc, argv);
  QtPrompter prompter;
  LinuxPlatform platform;
  QApplication::setWindowIcon(QIcon(platform.ProgramFolder() + QStringLiteral("vornex.svg")));

  auto splash = std::make_unique<SplashScreen>(prompter, platform.ProgramFolder());
  prompter.SetParent(splash.get());  // a start-up message must not hide behind the splash
  const QPointer<QAbstractAnimation> opening = ShowSplash(*splash);

  QApplication::setApplicationName(QString::fromLatin1(kProductName));
  // The installed desktop entry: docks match the window to it and show its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("vornex"));
  // No display name: the desktop would add it to every window's title, the main window's too.
  prompter.SetTitle(QString::fromLatin1(kApplicationTitle));

  MainWindow window(prompter, platform);
  AddSubsystemCommands(window, prompter, platform);
  window.CheckCommands();
  // Made at start-up and kept, hidden, until the program ends (the About command shows a fresh
  // box of its own).
  AboutBox about(prompter, platform, {}, &window);
  prompter.SetParent(&window);
  FinishOpening(opening);

  // The first show destroys the splash, and with it its animation's timer.
  window.SetSplashScreen(std::move(splash));
  ReportFirstPaint(window);
  window.show();
  ExplodeOntoScreen(window);
  // "vornex FILE.ftp", as the file manager's "Open With" starts it.
  if (const QStringList arguments = QCoreApplication::arguments(); arguments.size() > 1) {
    window.RunCommand([&window, &arguments] { window.OpenGivenScript(arguments.at(1)); });
  }
  return QApplication::exec();
}
