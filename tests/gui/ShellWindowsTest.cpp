#include <QAbstractAnimation>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app/AboutBox.h"
#include "app/AboutCommand.h"
#include "app/AviPlayer.h"
#include "app/LinkLabel.h"
#include "app/PleaseWaitWindow.h"
#include "app/SplashScreen.h"
#include "editor/CommandNames.h"
#include "editor/MainWindow.h"
#include "platform/WindowEffect.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TestFiles.h"

namespace {

const QString kCannotOpenAvi = QStringLiteral("Cannot open AVI");
// A short clock for the about box's animation cycle.
constexpr AboutTimings kQuick{20, 300, 150, 5};

}  // namespace

class ShellWindowsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  FakePrompter m_prompter;
  FakePlatform m_platform;

  void InstallAnimation(const char* name) {
    QVERIFY(QFile::copy(QStringLiteral(VX_PROGRAM_FOLDER "/") + QLatin1String(name),
                        m_platform.programFolder + QLatin1String(name)));
  }

  int Count(const QString& text) const {
    int n = 0;
    for (const auto& m : m_prompter.messages) n += m.text == text;
    return n;
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompter = FakePrompter();
    m_platform = FakePlatform();
    m_platform.PlaceIn(m_dir->path());
  }

  // Work done while the effect plays (building the main window behind the splash) does not put
  // off its end: the effect catches up with the clock.
  void openingEffectKeepsToTheClockThroughWork() {
    QWidget window;
    window.resize(400, 300);
    window.show();
    QPointer<QAbstractAnimation> effect = ExplodeWindow(window);
    QVERIFY(effect);
    QTest::qSleep(60);  // no event processed: the animation has not ticked yet
    CatchUpWithClock(*effect);
    QVERIFY2(effect->currentTime() >= 60, qPrintable(QString::number(effect->currentTime())));
    QTest::qSleep(200);
    CatchUpWithClock(*effect);  // due past its end: it ends, at the full frame
    QTRY_VERIFY(!effect);
    QCOMPARE(window.size(), QSize(400, 300));
  }

  void tickerCyclesThroughOneTo36Dashes() {
    PleaseWaitWindow wait;
    QLabel* ticker = Child<QLabel>(wait, "RxLabel1");
    QCOMPARE(wait.windowTitle(), QStringLiteral("PleaseWait"));
    QCOMPARE(wait.size(), QSize(231, 57));
    QVERIFY(wait.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(ticker->text(), QString(37, QLatin1Char('-')));
    wait.ShowWaiting();
    QVERIFY(wait.isVisible());
    QVERIFY(!wait.isModal());
    for (int tick = 1; tick <= 36; ++tick) {
      wait.AdvanceWaitProgress();
      QCOMPARE(ticker->text().size(), tick);
    }
    wait.AdvanceWaitProgress();
    QCOMPARE(ticker->text(), QStringLiteral("-"));
    wait.HideWaiting();
    QVERIFY(!wait.isVisible());
  }

  void splashEndsAtTheMainWindowsFirstShow() {
    InstallAnimation("Vxbusy.avi");
    auto owned = std::make_unique<SplashScreen>(m_prompter, m_platform.programFolder);
    QPointer<SplashScreen> splash = owned.get();
    QPointer<AviPlayer> animation = Child<AviPlayer>(*splash, "Animate1");
    splash->show();
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(animation->IsOpen());
    QVERIFY(animation->IsPlaying());
    const int firstFrame = animation->CurrentFrame();
    QTRY_VERIFY(animation->CurrentFrame() != firstFrame);
    QVERIFY(m_prompter.messages.isEmpty());

    MainWindow editor(m_prompter, m_platform);
    editor.SetSplashScreen(std::move(owned));
    QVERIFY(splash->isVisible());  // building the main window leaves it up
    editor.show();
    // Destroyed at once, not later: its animation's timer would go on waking the program.
    QVERIFY(splash.isNull());
    QVERIFY(animation.isNull());
    editor.hide();
    editor.show();  // a later show has no splash to destroy
  }

  void aMissingAnimationIsReportedAndStartUpGoesOn() {
    // No Vxbusy.avi; a file that is not an AVI for lightng2.Avi.
    QFile broken(m_platform.programFolder + QStringLiteral("lightng2.Avi"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF\x04\x00\x00\x00WAVE");
    broken.close();
    SplashScreen splash(m_prompter, m_platform.programFolder);
    QCOMPARE(Count(kCannotOpenAvi), 1);
    QCOMPARE(m_prompter.messages.front().icon, MessageIcon::Error);
    QVERIFY(!Child<AviPlayer>(splash, "Animate1")->IsOpen());
    AboutBox about(m_prompter, m_platform, kQuick);
    QCOMPARE(Count(kCannotOpenAvi), 2);
    auto* panel = Child<QFrame>(about, "Panel1");
    auto* cycleTimer = Child<QTimer>(about, "Timer1");

    // When the timer fires, the film cannot be played: the message again, the panel stays, and
    // the cycle is not restarted.
    about.show();
    QTRY_COMPARE(Count(kCannotOpenAvi), 3);
    QVERIFY(panel->isVisible());
    QTest::qWait(3 * kQuick.periodMs);
    QVERIFY(!cycleTimer->isActive());
    QCOMPARE(Count(kCannotOpenAvi), 3);
  }

  void aboutAnimationCyclesWhileShownAndStopsWhenHidden() {
    InstallAnimation("lightng2.Avi");
    AboutBox about(m_prompter, m_platform, kQuick);
    QVERIFY(m_prompter.messages.isEmpty());
    auto* panel = Child<QFrame>(about, "Panel1");
    auto* lightning = Child<AviPlayer>(about, "Animate1");
    auto* cycleTimer = Child<QTimer>(about, "Timer1");
    QCOMPARE(about.windowTitle(), QStringLiteral("Vornex - About..."));
    QCOMPARE(about.size(), QSize(255, 385));
    QCOMPARE(panel->size(), QSize(182, 167));
    QVERIFY(!panel->isVisible());
    QSignalSpy cycles(&about, &AboutBox::AnimationCycleEnded);

    about.show();
    QTRY_VERIFY(panel->isVisible());
    QVERIFY(!lightning->IsPlaying());  // the first wait comes before the play
    QTRY_VERIFY(lightning->IsPlaying());
    QCOMPARE(lightning->CurrentFrame() >= 1, true);
    QVERIFY(cycles.wait(2000));
    QVERIFY(!panel->isVisible());
    QCOMPARE(lightning->CurrentFrame(), 9);  // frames 1 to 9, once
    QVERIFY(cycleTimer->isActive());
    QCOMPARE(cycleTimer->interval(), kQuick.periodMs);
    QVERIFY(cycles.wait(2000));  // and again after the period

    QTRY_VERIFY(panel->isVisible());
    about.hide();
    QVERIFY(!cycleTimer->isActive());
    QVERIFY(!lightning->IsPlaying());
    const int ended = static_cast<int>(cycles.count());
    QTest::qWait(3 * kQuick.periodMs);
    QCOMPARE(static_cast<int>(cycles.count()), ended);
  }

  void aboutLinksHighlightAndOpenThroughTheDesktop() {
    AboutBox about(m_prompter, m_platform, kQuick);
    about.show();
    QVERIFY(Child<QPushButton>(about, "OKButton")->isDefault());
    auto* address = Child<QPlainTextEdit>(about, "Memo1");
    QVERIFY(address->isReadOnly());
    QVERIFY(address->toPlainText().contains(QStringLiteral("example.com")));
    LinkLabel* mail = Child<LinkLabel>(about, "Label5");
    QCOMPARE(mail->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(mail->font().bold() && !mail->font().underline());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(mail, &enter);
    QCOMPARE(mail->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QVERIFY(mail->font().bold() && mail->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(mail, &leave);
    QCOMPARE(mail->palette().color(QPalette::WindowText), QColor(Qt::black));
    QVERIFY(!mail->font().underline());

    m_platform.openSucceeds = false;  // a failure is not reported
    QTest::mouseClick(mail, Qt::LeftButton);
    QTest::mouseClick(Child<LinkLabel>(about, "Label6"), Qt::LeftButton);
    QCOMPARE(m_platform.opened.size(), 2);
    QCOMPARE(m_platform.opened[0].toString(), QStringLiteral("mailto:vornex@example.com"));
    QCOMPARE(m_platform.opened[1].scheme(), QStringLiteral("https"));
    QCOMPARE(m_prompter.messages.size(), 1);  // only the missing animation
  }

  void enterOnAFreshAboutBoxPressesOk() {
    AboutBox about(m_prompter, m_platform, kQuick);
    about.show();
    auto* ok = Child<QPushButton>(about, "OKButton");
    QCOMPARE(about.focusWidget(), ok);
    QTest::keyClick(about.focusWidget(), Qt::Key_Return);
    QCOMPARE(about.result(), static_cast<int>(QDialog::Accepted));
    QVERIFY(m_platform.opened.isEmpty());
    // The links stay a Tab away, and Enter there opens them.
    about.show();
    ok->setFocus();
    QTest::keyClick(about.focusWidget(), Qt::Key_Tab);
    QVERIFY(qobject_cast<LinkLabel*>(about.focusWidget()) != nullptr);
    QTest::keyClick(about.focusWidget(), Qt::Key_Return);
    QCOMPARE(m_platform.opened.size(), 1);
  }

  void eachAboutCommandMakesAFreshBoxAndDestroysIt() {
    InstallAnimation("lightng2.Avi");
    MainWindow editor(m_prompter, m_platform);
    AddAboutCommand(editor, m_prompter, m_platform);
    auto* about = editor.findChild<QAction*>(QLatin1String(TriggerName::kAboutItem));
    QVERIFY(about);
    QList<AboutBox*> seen;
    for (int round = 0; round < 3; ++round) {
      QTimer::singleShot(100, [&seen] {
        auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.append(box);
        QTest::mouseClick(Child<QPushButton>(*box, "OKButton"), Qt::LeftButton);
      });
      about->trigger();
      QVERIFY(editor.findChildren<AboutBox*>().isEmpty());
    }
    QCOMPARE(seen.size(), 3);
    QVERIFY(m_prompter.messages.isEmpty());
  }

  void helpOpensThePageOrSaysWhereItIs() {
    MainWindow editor(m_prompter, m_platform);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    const QString expected = QStringLiteral(
                                 "Unable to open the HTML file which contains the help !\n\nPlease "
                                 "open this file in your Browser:\n\n  ") +
                             m_platform.programFolder + QStringLiteral("Vxhelp.html");
    QTest::keyClick(&editor, Qt::Key_F1);  // no help file
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.messages[0].text, expected);
    QCOMPARE(m_prompter.messages[0].icon, MessageIcon::Error);
    QCOMPARE(m_prompter.messages[0].buttons, MessageButtons::Ok);
    QVERIFY(m_platform.opened.isEmpty());
    QVERIFY(!editor.IsChanged());  // F1 is no edit

    QFile page(m_platform.programFolder + QStringLiteral("Vxhelp.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();
    Child<QToolButton>(editor, TriggerName::kHelpButton)->click();
    QCOMPARE(m_platform.opened.size(), 1);
    QCOMPARE(m_platform.opened[0].toLocalFile(), page.fileName());
    QCOMPARE(m_prompter.messages.size(), 1);

    // The desktop has no browser: the page shows in a window of the editor's own.
    page.open(QIODevice::WriteOnly);
    page.write("<html><body><h1>The help</h1></body></html>");
    page.close();
    m_platform.openSucceeds = false;
    QTest::keyClick(&editor, Qt::Key_F1);
    QCOMPARE(m_prompter.messages.size(), 1);
    auto* browser = editor.findChild<QTextBrowser*>(QStringLiteral("HelpView"));
    QVERIFY(browser);
    QVERIFY(browser->toPlainText().contains(QLatin1String("The help")));
  }
};

QTEST_MAIN(ShellWindowsTest)
#include "ShellWindowsTest.moc"
