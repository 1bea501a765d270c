#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "editor/FileListBox.h"
#include "editor/ScriptMemo.h"
#include "editor/ScriptingEditorF.h"
#include "integration/RunAndLog.h"
#include "tests/gui/FakePlatform.h"
#include "tests/gui/FakePrompter.h"
#include "tests/gui/TestFiles.h"

namespace {

// Starts real processes, as the Linux platform does.
class StartingPlatform : public FakePlatform {
 public:
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    FakePlatform::StartDetached(program, arguments);
    return QProcess::startDetached(program, arguments);
  }
};

}  // namespace

class RunAndLogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  FakePrompter m_prompter;
  StartingPlatform m_platform;
  std::unique_ptr<TScriptingEditor> m_w;

  QString Runner() const { return m_dir->filePath(QStringLiteral("Vxexec.exe")); }
  QString Script(const QString& name) const {
    return m_dir->filePath(QStringLiteral("Scripts/") + name);
  }

  // A stand-in runner that writes its arguments, one a line, to args.txt beside itself.
  void InstallRunner() {
    WriteBytes(Runner(),
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt.tmp\"\n"
               "mv \"$(dirname \"$0\")/args.txt.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    QFile::setPermissions(Runner(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  void AddScript(const QString& name, const QByteArray& bytes) {
    WriteBytes(Script(name), bytes);
    m_w->fList->Reread();
  }

  void Select(const QString& name) {
    const auto items = m_w->fList->findItems(name, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    m_w->fList->setCurrentItem(items.front());
  }

  void Execute() { m_w->RxSpeedButton[3]->click(); }

  // What the stand-in runner received; empty when it never ran.
  QByteArray WaitForArguments() {
    const QString file = m_dir->filePath(QStringLiteral("args.txt"));
    for (int waited = 0; !QFile::exists(file) && waited < 10000; waited += 20) QTest::qWait(20);
    return QFile::exists(file) ? ReadBytes(file) : QByteArray("(the runner did not run)");
  }

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompter = FakePrompter();
    m_platform = StartingPlatform();
    m_platform.PlaceIn(m_dir->path());
    m_w = std::make_unique<TScriptingEditor>(m_prompter, m_platform);
    InstallRunCommands(*m_w, m_platform, m_prompter);
    m_w->show();
    InstallRunner();
  }

  void cleanup() {
    m_w->Changed = false;
    m_w.reset();
    m_dir.reset();
  }

  void executeSavesAChangedNamedScriptFirst() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QTest::keyClicks(m_w->Memo1, QStringLiteral("x"));
    Execute();
    QCOMPARE(ReadBytes(Script(QStringLiteral("a.ftp"))), QByteArray("xconnect\r\n"));
    QCOMPARE(WaitForArguments(), Script(QStringLiteral("a.ftp")).toUtf8() + "\n");
    QVERIFY(!m_w->Changed);
    QVERIFY(m_prompter.messages.isEmpty());
  }

  void executeWritesNothingForAnUnchangedScript() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    QFile::remove(Script(QStringLiteral("a.ftp")));
    m_w->findChild<QAction*>(QStringLiteral("Performtheselectedscript1"))->trigger();
    QVERIFY(!QFile::exists(Script(QStringLiteral("a.ftp"))));
    QCOMPARE(m_platform.started.size(), 1);
  }

  void aCancelledSaveAsStillRunsTheListsSelection() {
    AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    Select(QStringLiteral("a.ftp"));
    m_w->Memo1->SetLines({QStringLiteral("new")});
    m_w->ScriptPath.clear();
    m_w->MarkChanged();
    Execute();  // the save dialog is cancelled
    QCOMPARE(m_prompter.saveRequests.size(), 1);
    QCOMPARE(WaitForArguments(), Script(QStringLiteral("a.ftp")).toUtf8() + "\n");
  }

  void nothingSelectedPassesAnEmptyArgument() {
    Execute();
    QCOMPARE(m_platform.started.value(0).second, QStringList{QString()});
    QCOMPARE(WaitForArguments(), QByteArray("\n"));
  }

  void aPathWithBlanksAndShellCharactersArrivesWhole() {
    const QString name = QStringLiteral("my \"odd\" $HOME; `x` 'y'.ftp");
    AddScript(name, "connect\r\n");
    Select(name);
    Execute();
    QCOMPARE(WaitForArguments(), Script(name).toUtf8() + "\n");
  }

  void aRunnerThatCannotStartIsReported() {
    QFile::remove(Runner());
    Execute();
    QCOMPARE(m_prompter.messages.size(), 1);
    QCOMPARE(m_prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(m_prompter.messages[0].text.contains(Runner()));
    // Present but not executable.
    WriteBytes(Runner(), "#!/bin/sh\n");
    QFile::setPermissions(Runner(), QFile::ReadOwner | QFile::WriteOwner);
    Execute();
    QCOMPARE(m_prompter.messages.size(), 2);
  }

  void viewLogOpensTheLogOrSaysThereIsNone() {
    m_w->RxSpeedButton[5]->click();  // nothing selected: nothing happens
    QVERIFY(m_prompter.messages.isEmpty());
    QVERIFY(m_platform.opened.isEmpty());
    AddScript(QStringLiteral("daily.upload.ftp"), "connect\r\n");
    Select(QStringLiteral("daily.upload.ftp"));
    m_w->findChild<QAction*>(QStringLiteral("ViewlogofcurrentScript1"))->trigger();
    QCOMPARE(m_prompter.messages.value(0).text, QStringLiteral("No log available!"));
    QCOMPARE(m_prompter.messages.value(0).icon, MessageIcon::Information);
    WriteBytes(Script(QStringLiteral("daily.upload.History.Txt")), "run\r\n");
    m_w->RxSpeedButton[5]->click();
    QCOMPARE(m_platform.opened.value(0),
             QUrl::fromLocalFile(Script(QStringLiteral("daily.upload.History.Txt"))));
    QCOMPARE(m_prompter.messages.size(), 1);
  }

  void executeRunsTheRealRunnerWhoseLogViewLogOpens() {
    // The built runner, and a real FTP server on 127.0.0.1 with a folder of its own.
    QFile::remove(Runner());
    QVERIFY(QFile::link(QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe"), Runner()));
    const QString served = m_dir->filePath(QStringLiteral("served"));
    QVERIFY(QDir().mkpath(served));
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VX_FIXTURES "/ftp_server.py"), served, QStringLiteral("editor"),
                  QStringLiteral("editor-pass")});
    QVERIFY(server.waitForReadyRead(10000));
    const QString port = QString::fromLatin1(server.readLine()).trimmed();
    const QString upload = m_dir->filePath(QStringLiteral("report.txt"));
    WriteBytes(upload, "the report\n");

    AddScript(QStringLiteral("upload.ftp"), "; uploads the report\r\n");
    Select(QStringLiteral("upload.ftp"));
    m_w->Memo1->SetLines({QStringLiteral("Host=\"127.0.0.1\""), QStringLiteral("Port=") + port,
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
    m_w->RxSpeedButton[5]->click();
    QCOMPARE(m_platform.opened.value(0), QUrl::fromLocalFile(log));
    server.kill();
    server.waitForFinished();
  }
};

QTEST_MAIN(RunAndLogTest)
#include "RunAndLogTest.moc"
