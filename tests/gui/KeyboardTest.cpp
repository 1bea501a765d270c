// The main window with the keyboard alone: where the focus starts, how it leaves the editor and
// moves between the panes, the context menu without a mouse, and the commands that had only a
// toolbar button.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "app/SubsystemCommands.h"
#include "tests/support/MainWindowFixture.h"

class KeyboardTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  QWidget* Focus() const { return QApplication::focusWidget(); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_f->window.get()));
  }
  void cleanup() { m_f.reset(); }

  void theEditorHasTheFocusAndCtrlTabLeavesIt() {
    QCOMPARE(Focus(), &m_f->Editor());
    QTest::keyClick(&m_f->Editor(), Qt::Key_Tab);
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("\t")});  // Tab types a tab
    QTest::keyClick(&m_f->Editor(), Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(Focus() != &m_f->Editor());
    m_f->Editor().setFocus();
    QTest::keyClick(&m_f->Editor(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Focus() != &m_f->Editor());
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("\t")});
  }

  void f6MovesBetweenTheListAndTheEditor() {
    // From the editor on: the Problems list (where it is shown), the script list, the editor.
    auto& problems = m_f->Find<QWidget>("ProblemsList");
    QVERIFY(problems.isVisible());
    QCOMPARE(Focus(), &m_f->Editor());
    QTest::keyClick(Focus(), Qt::Key_F6);
    QCOMPARE(Focus(), &problems);
    QTest::keyClick(Focus(), Qt::Key_F6);
    QCOMPARE(Focus(), &m_f->List());
    QTest::keyClick(Focus(), Qt::Key_F6);
    QCOMPARE(Focus(), &m_f->Editor());
    QTest::keyClick(Focus(), Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(Focus(), &m_f->List());
  }

  void shiftF10OpensTheEditorsMenuAtTheCaret() {
    QMenu& menu = m_f->Find<QMenu>(TriggerName::kEditorMenu);
    QTest::keyClick(&m_f->Editor(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menu.isVisible());
    const QPoint caret = m_f->Editor().viewport()->mapToGlobal(m_f->Editor().cursorRect().center());
    QVERIFY2((menu.pos() - caret).manhattanLength() < 40,
             qPrintable(QStringLiteral("%1,%2").arg(menu.pos().x()).arg(menu.pos().y())));
    menu.close();
  }

  void removeAndPrintAreInTheFileMenu() {
    QCOMPARE(m_f->Action(TriggerName::kRemoveItem).text(), QStringLiteral("&Remove script..."));
    QCOMPARE(m_f->Action(TriggerName::kPrintItem).text(),
             QStringLiteral("&Print current Scriptfile..."));
    QVERIFY(m_f->Find<QMenu>(TriggerName::kFileMenu)
                .actions()
                .contains(&m_f->Action(TriggerName::kPrintItem)));
  }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
