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

  // Every declared command has its action once the subsystems added theirs, and each of its
  // names is exactly one button or menu item.
  void everyDeclaredCommandIsBoundToItsOwnTriggers() {
    m_f->window->CheckCommands();
    QStringList seen;
    for (const CommandDeclaration& command : CommandDeclarations()) {
      const QStringList names = MainWindow::TriggerNames(command);
      QVERIFY(!names.isEmpty());
      for (const QString& name : names) {
        QVERIFY2(TriggersNamed(name) == 1, qPrintable(name));
        QVERIFY2(!seen.contains(name), qPrintable(name + " is declared twice"));
        seen << name;
      }
    }
    const std::vector<Command>& bound = m_f->window->BoundCommands();
    QCOMPARE(bound.size(), CommandDeclarations().size() - 1);  // all but the drop-down button
    for (const char* name : kContentButtons) {
      QVERIFY2(TriggersNamed(QLatin1String(name)) == 1, name);
    }
    for (const char* name : kSavedScriptItems) {
      QVERIFY2(TriggersNamed(QLatin1String(name)) == 1, name);
    }
  }

  // The toolbar, the menus and the keys come from the declarations.
  void buttonsAndItemsCarryTheirDeclaredTexts() {
    QCOMPARE(m_f->Button(TriggerName::kAddToSendToButton).toolTip(),
             QStringLiteral("Add the current script to the file manager's \"Send-To\" Menu..."));
    QCOMPARE(m_f->Action(TriggerName::kDefaultItem).shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QVERIFY(m_f->Action(TriggerName::kDefaultPopupItem).shortcut().isEmpty());
    QCOMPARE(m_f->Action(TriggerName::kRedoItem).shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Y),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}));
    QCOMPARE(m_f->Action(TriggerName::kSendToScriptPopupItem).text(),
             QStringLiteral("&Create a Send-To menu item Script..."));
    // A key means one item of the window only.
    QList<QKeySequence> keys;
    for (const QAction* a : m_f->window->findChildren<QAction*>()) {
      for (const QKeySequence& key : a->shortcuts()) {
        QVERIFY2(!keys.contains(key), qPrintable(key.toString()));
        keys << key;
      }
    }
  }

  void aCommandIsBoundOnceAndCheckedAtStartUp() {
    int runs = 0;
    auto count = [&runs] { ++runs; };
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_f->window->AddCommand(Command::Find, count));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_f->window->AddCommand(Command::NewScript, count));
    m_f->Action(TriggerName::kFindItem).trigger();  // nothing of a refused command was bound
    QCOMPARE(runs, 0);

    // A window whose subsystems left a command without its action fails the check.
    MainWindowFixture bare;
    bare.Open();
    QVERIFY_THROWS_EXCEPTION(std::logic_error, bare.window->CheckCommands());
    // So does a part named like another.
    auto* twin = new QWidget(m_f->window.get());
    twin->setObjectName(QLatin1String(TriggerName::kSaveButton));
    QVERIFY_THROWS_EXCEPTION(std::logic_error, m_f->window->CheckCommands());
  }

  void aFailingCommandEndsInAnErrorBox() {
    MainWindowFixture bare;
    bare.Open();
    bare.window->AddCommand(Command::About, [] {
      throw PlatformError(QStringLiteral("Cannot open \"x\": permission denied"));
    });
    bare.Action(TriggerName::kAboutItem).trigger();  // the exception does not reach the event loop
    QCOMPARE(bare.prompter.messages.size(), 1);
    QCOMPARE(bare.prompter.messages[0].text,
             QStringLiteral("Cannot open \"x\": permission denied"));
    QCOMPARE(bare.prompter.messages[0].icon, MessageIcon::Error);
  }
};

QTEST_MAIN(SubsystemCommandsTest)
#include "SubsystemCommandsTest.moc"
