// The main window on a Wayland compositor (weston, headless; see run_on_weston.sh): it opens
// within the output at its own size, and a dialog opened and closed leaves that size alone.
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/SubsystemCommands.h"
#include "platform/WindowEffect.h"
#include "tests/support/MainWindowFixture.h"

class WaylandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      QSKIP("not on a Wayland compositor");
    }
  }

  void theWindowKeepsItsSizeAcrossADialog() {
    MainWindowFixture f;
    f.Open([&f](MainWindow& w) { AddSubsystemCommands(w, f.prompter, f.platform); });
    MainWindow& w = *f.window;
    w.show();
    QVERIFY(ExplodeWindow(w) == nullptr);  // no effect that changes the surface
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(300);
    const QSize opened = w.size();
    const QRect free = w.screen()->availableGeometry();
    QVERIFY2(opened.width() <= free.width() && opened.height() <= free.height(),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(opened.width())
                            .arg(opened.height())
                            .arg(free.width())
                            .arg(free.height())));
    QVERIFY(opened.width() > 400 && opened.height() > 300);

    QDialog dialog(&w);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(200);
    dialog.close();
    QTest::qWait(300);
    QCOMPARE(w.size(), opened);
  }
};

QTEST_MAIN(WaylandTest)
#include "WaylandTest.moc"
