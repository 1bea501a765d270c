#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "integration/RunAndLog.h"
#include "tests/support/MainWindowFixture.h"

class RunAndLogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  MainWindow* m_w = nullptr;

  QString Runner() const { return m_f->dir.filePath(QStringLiteral("Vxexec.exe")); }
  QString Script(const QString& name) const { return m_f->ScriptFile(name); }

  // A stand-in runner that writes its arguments, one a line, to args.txt beside itself.
  void InstallRunner() {
    WriteBytes(Runner(),
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt.tmp\"\n"
               "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(Runner(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void AddScript(const QString& name, const QByteArray& bytes) { m_f->AddScript(name, bytes); }
  void Select(const QString& name) { m_f->Select(name); }
  void Execute() { m_f->Button(TriggerName::kExecuteButton).click(); }
  void ViewLogButton() { m_f->Button(TriggerName::kViewLogButton).click(); }

  // What the stand-in runner received; empty when it never ran.
  // The options of a run that the Runs panel watches, one a line, before the script.
  const QByteArray kWatched = "--log-format\njson\n";

  QByteArray WaitForArguments() {
    const QString file = m_f->dir.filePath(QStringLiteral("args.txt"));
    for (int waited = 0; !QFile::exists(file) && waited < 10000; waited += 20) QTest::qWait(20);
    return QFile::exists(file) ? ReadBytes(file) : QByteArray("(the runner did not run)");
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->platform.startsProcesses = true;
    m_w = &m_f->Open([this](MainWindow& w) { AddRunCommands(w, m_f->platform, m_f->prompter); });
    m_w->show();
    InstallRunner();
  }

  void cleanup() { m_f.reset(); }

  void executeSavesAChangedNamedScriptFirst() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    m_f->Type(QStringLiteral("x"));
    Execute();
    QCOMPARE(ReadBytes(Script(QStringLiteral("a.ftp"))), QByteArray("xconnect\r\n"));
    QCOMPARE(WaitForArguments(), kWatched + Script(QStringLiteral("a.ftp")).toUtf8() + "\n");
    QVERIFY(!m_w->IsChanged());
    QVERIFY(m_f->prompter.messages.isEmpty());
  }

  void executeWritesNothingForAnUnchangedScript() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QFile::remove(Script(QStringLiteral("a.ftp")));
    m_f->Action(TriggerName::kExecuteItem).trigger();
    QVERIFY(!QFile::exists(Script(QStringLiteral("a.ftp"))));
    QCOMPARE(WaitForArguments(), kWatched + Script(QStringLiteral("a.ftp")).toUtf8() + "\n");
  }

  void aCancelledSaveAsStillRunsTheListsSelection() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    QVERIFY(m_w->StartUnnamedDocument());
    m_f->Editor().SetLines({QStringLiteral("new")});
    m_w->MarkChanged();
    {
      // The list's selection, not the document, names the script that runs.
      const QSignalBlocker quiet(m_f->List());
      Select(QStringLiteral("a.ftp"));
    }
    // From the menu: the toolbar button followed the empty document's lines.
    m_f->Action(TriggerName::kExecuteItem).trigger();  // the save dialog is cancelled
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(WaitForArguments(), kWatched + Script(QStringLiteral("a.ftp")).toUtf8() + "\n");
  }

  void nothingSelectedPassesAnEmptyArgument() {
    Execute();
    QCOMPARE(WaitForArguments(), kWatched + "\n");
  }

  void aPathWithBlanksAndShellCharactersArrivesWhole() {
    const QString name = QStringLiteral("my \"odd\" $HOME; `x` 'y'.ftp");
    AddScript(name, "connect\r\n");
    Select(name);
    Execute();
    QCOMPARE(WaitForArguments(), kWatched + Script(name).toUtf8() + "\n");
  }

  void aRunnerThatCannotStartIsReported() {
    QFile::remove(Runner());
    Execute();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(m_f->prompter.messages[0].text.contains(Runner()));
    // Present but not executable.
    WriteBytes(Runner(), "#!/bin/sh\n");
    QFile::setPermissions(Runner(), QFile::ReadOwner | QFile::WriteOwner);
    Execute();
    QCOMPARE(m_f->prompter.messages.size(), 2);
  }

  void viewLogOpensTheLogOrSaysThereIsNone() {
    ViewLogButton();  // nothing selected: nothing happens
    QVERIFY(m_f->prompter.messages.isEmpty());
    QVERIFY(m_f->platform.opened.isEmpty());
    AddScript(QStringLiteral("daily.upload.ftp"), "connect\r\n");
    Select(QStringLiteral("daily.upload.ftp"));
    m_f->Action(TriggerName::kViewLogItem).trigger();
    QCOMPARE(m_f->prompter.messages.value(0).text, QStringLiteral("No log available!"));
    QCOMPARE(m_f->prompter.messages.value(0).icon, MessageIcon::Information);
    WriteBytes(Script(QStringLiteral("daily.upload.History.Txt")), "run\r\n");
    ViewLogButton();
    QCOMPARE(m_f->platform.opened.value(0),
             QUrl::fromLocalFile(Script(QStringLiteral("daily.upload.History.Txt"))));
    QCOMPARE(m_f->prompter.messages.size(), 1);
  }

  void executeRunsTheRealRunnerWhoseLogViewLogOpens() {
    // The built runner, and a real FTP server on 127.0.0.1 with a folder of its own.
    QFile::remove(Runner());
    QVERIFY(QFile::link(QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe"), Runner()));
    const QString served = m_f->dir.filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VX_FIXTURES "/ftp_server.py"), served, QStringLiteral("editor"),
                  QStringLiteral("editor-pass")});
    QVERIFY(server.waitForReadyRead(10000));
    const QString port = QString::fromLatin1(server.readLine()).trimmed();
    const QString upload = m_f->dir.filePath(QStringLiteral("report.txt"));
    WriteBytes(upload, "the report\n");

    AddScript(QStringLiteral("upload.ftp"), "; uploads the report\r\n");
    Select(QStringLiteral("upload.ftp"));
    m_f->Editor().SetLines({QStringLiteral("Host=\"127.0.0.1\""), QStringLiteral("Port=") + port,
                            QStringLiteral("User=\"editor\""),
                            QStringLiteral("Password=\"editor-pass\""), QStringLiteral("connect"),
                            QStringLiteral("send \"%1\" \"report.txt\"").arg(upload),
                            QStringLiteral("disconnect")});
    m_w->MarkChanged();
    Execute();  // saves the script, password scrambled, then starts the runner on it
    QVERIFY(!ReadBytes(Script(QStringLiteral("upload.ftp"))).contains("editor-pass"));
    const QString log = Script(QStringLiteral("upload.History.Txt"));
    QTRY_VERIFY_WITH_TIMEOUT(ReadBytes(log).contains("==== exit code"), 20000);
    QVERIFY2(ReadBytes(log).contains("==== exit code 0"), ReadBytes(log).constData());
    QVERIFY(!ReadBytes(log).contains("editor-pass"));
    QCOMPARE(ReadBytes(served + QStringLiteral("/report.txt")), QByteArray("the report\n"));
    ViewLogButton();
    QCOMPARE(m_f->platform.opened.value(0), QUrl::fromLocalFile(log));
    server.kill();
    server.waitForFinished();
  }
};

QTEST_MAIN(RunAndLogTest)
#include "RunAndLogTest.moc"
