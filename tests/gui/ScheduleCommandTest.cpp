// Power > Schedule this script...: the units written in the test's own configuration folder, on a
// session without a user service manager (so that no real timer is ever taken up).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include "app/SubsystemCommands.h"
#include "integration/ScheduleDialog.h"
#include "tests/support/MainWindowFixture.h"

class ScheduleCommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  QTemporaryDir m_runtime;

  QDir Units() const { return QDir(m_f->platform.configHome + QStringLiteral("/systemd/user")); }

  // Opens the dialog; `act` runs on it once it is up, and must close it.
  void Schedule(const std::function<void(ScheduleDialog&)>& act) {
    QTimer::singleShot(0, this, [act] {
      if (auto* d = qobject_cast<ScheduleDialog*>(QApplication::activeModalWidget())) act(*d);
    });
    m_f->Action(TriggerName::kScheduleItem).trigger();
  }

 private slots:
  void init() {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
    m_f = std::make_unique<MainWindowFixture>();
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
    m_f->AddScript(QStringLiteral("night job.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("night job.ftp"));
  }
  void cleanup() { m_f.reset(); }

  void aScheduleIsWrittenListedAndRemoved() {
    Schedule([](ScheduleDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("ScheduleKind"))->setCurrentIndex(2);  // weekly
      d.findChild<QComboBox*>(QStringLiteral("ScheduleWeekday"))->setCurrentIndex(2);
      d.findChild<QTimeEdit*>(QStringLiteral("ScheduleTime"))->setTime(QTime(21, 45));
      d.accept();
    });
    const QStringList units = Units().entryList(QDir::Files);
    QCOMPARE(units.size(), 2);
    QVERIFY(units[0].endsWith(QLatin1String(".service")) ||
            units[1].endsWith(QLatin1String(".service")));
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY2(m_f->prompter.messages[0].text.contains(QLatin1String("no user service manager")),
             qPrintable(m_f->prompter.messages[0].text));
    QVERIFY(m_f->prompter.messages[0].text.contains(QLatin1String("Wed *-*-* 21:45:00")));

    int listed = -1;
    Schedule([&listed](ScheduleDialog& d) {
      auto* list = d.findChild<QListWidget*>(QStringLiteral("ScheduleList"));
      listed = list->count();
      d.findChild<QPushButton*>(QStringLiteral("RemoveScheduleButton"))->click();
      d.reject();
    });
    QCOMPARE(listed, 1);
    QVERIFY(Units().entryList(QDir::Files).isEmpty());
  }

  void aCalendarExpressionSystemdRefusesWritesNothing() {
    Schedule([](ScheduleDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("ScheduleKind"))->setCurrentIndex(3);
      d.findChild<QLineEdit*>(QStringLiteral("ScheduleExpression"))
          ->setText(QStringLiteral("whenever the moon is full"));
      d.accept();
    });
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY2(m_f->prompter.messages[0].text.startsWith(
                 QLatin1String("systemd does not take the calendar expression")),
             qPrintable(m_f->prompter.messages[0].text));
    QVERIFY(Units().entryList(QDir::Files).isEmpty());
  }

  // A runner in a folder systemd does not start programs from is named in a message before
  // anything is written.
  void aRunnerSystemdWouldNotStartWritesNothing() {
    m_f->platform.programFolder = m_f->dir.filePath(QStringLiteral("it's/"));
    Schedule([](ScheduleDialog& d) { d.accept(); });
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY2(m_f->prompter.messages[0].text.contains(QLatin1String("systemd does not start")),
             qPrintable(m_f->prompter.messages[0].text));
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(Units().entryList(QDir::Files).isEmpty());
  }
};

QTEST_MAIN(ScheduleCommandTest)
#include "ScheduleCommandTest.moc"
