#include <QAbstractButton>
#include <QAction>
#include <QTest>
#include <stdexcept>

#include "app/SubsystemCommands.h"
#include "editor/CommandGroups.h"
#include "platform/PlatformError.h"
#include "tests/support/MainWindowFixture.h"

// The main window's command table, with every subsystem's commands added as start-up adds them.
class SubsystemCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  int TriggersNamed(const QString& name) const {
    return static_cast<int>(m_f->window->findChildren<QAbstractButton*>(name).size() +
                            m_f->window->findChildren<QAction*>(name).size());
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
  }

  void cleanup() { m_f.reset(); }

  void everyNameInTheTableIsOneButtonOrMenuItem() {
    QStringList bound;
    for (const QStringList& triggers : m_f->window->CommandTriggers()) {
      QVERIFY(!triggers.isEmpty());
      for (const QString& name : triggers) {
        QVERIFY2(TriggersNamed(name) == 1, qPrintable(name));
        QVERIFY2(!bound.contains(name), qPrintable(name + " is bound twice"));
        bound << name;
      }
    }
    // Each subsystem's commands are in the table: the window's own, new documents, running and
    // the log, About.
    for (const char* name : {"SaveBtn", "RxSpeedButton6", "Copy1", "Default1", "Emptydocument2",
                             "RxSpeedButton3", "ViewlogofcurrentScript1", "About1"}) {
      QVERIFY2(bound.contains(QLatin1String(name)), name);
    }
    for (const char* name : kContentButtons)
      QVERIFY2(TriggersNamed(QLatin1String(name)) == 1, name);
    for (const char* name : kSavedScriptItems) {
      QVERIFY2(TriggersNamed(QLatin1String(name)) == 1, name);
    }
  }

  void aNameThatMatchesNothingFailsAtOnce() {
    int runs = 0;
    auto count = [&runs] { ++runs; };
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             m_f->window->AddCommand({"Find1", "RxSpeedButon3"}, count));
    m_f->Action("Find1").trigger();  // nothing of a refused command was bound
    QCOMPARE(runs, 0);
    // A control that is neither a button nor a menu item triggers nothing.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_f->window->AddCommand({"fList"}, count));
  }

  void aFailingCommandEndsInAnErrorBox() {
    m_f->window->AddCommand({"Find1"}, [] {
      throw PlatformError(QStringLiteral("Cannot open \"x\": permission denied"));
    });
    m_f->Action("Find1").trigger();  // the exception does not reach the event loop
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].text,
             QStringLiteral("Cannot open \"x\": permission denied"));
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
  }
};

QTEST_MAIN(SubsystemCommandsTest)
#include "SubsystemCommandsTest.moc"
