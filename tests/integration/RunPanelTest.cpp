#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QThread>

#include "integration/RunAndLog.h"
#include "integration/RunPanel.h"
#include "integration/RunView.h"
#include "tests/support/MainWindowFixture.h"

// The run panel with the real runner, against the test FTP server.
class RunPanelTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  QProcess m_server;
  QString m_port;

  RunPanel& Panel() { return m_f->Find<RunPanel>("RunPanel"); }
  RunView* Current() {
    return qobject_cast<RunView*>(m_f->Find<QTabWidget>("RunTabs").currentWidget());
  }
  QString Login() const {
    return QStringLiteral("Host=\"127.0.0.1\"\r\nPort=%1\r\nUser=\"editor\"\r\nPassword=\"pw\"\r\n")
        .arg(m_port);
  }
  // Loads the script and runs it from the toolbar.
  RunView* Run(const QString& name, const QString& text) { return Run(name, text.toUtf8()); }
  RunView* Run(const QString& name, const QByteArray& bytes) {
    m_f->AddScript(name, bytes);
    m_f->Select(name);
    m_f->Button(TriggerName::kExecuteButton).click();
    return Current();
  }
  // The format of the first output line that holds `text`.
  static QColor LineColour(RunView& view, const QString& text) {
    auto& output = *view.findChild<QPlainTextEdit*>(QStringLiteral("RunOutput"));
    for (QTextBlock b = output.document()->begin(); b.isValid(); b = b.next()) {
      if (b.text().contains(text)) {
        for (const QTextLayout::FormatRange& r : b.textFormats())
          return r.format.foreground().color();
      }
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QDir().mkpath(QDir::temp().filePath(QStringLiteral("vx-runpanel-served")));
    m_server.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VX_FIXTURES "/ftp_server.py"),
                    QDir::temp().filePath(QStringLiteral("vx-runpanel-served")),
                    QStringLiteral("editor"), QStringLiteral("pw")});
    QVERIFY(m_server.waitForReadyRead(10000));
    m_port = QString::fromLatin1(m_server.readLine()).trimmed();
  }
  void cleanupTestCase() {
    m_server.kill();
    m_server.waitForFinished();
  }

  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    QVERIFY(QFile::link(QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe"),
                        m_f->platform.programFolder + QStringLiteral("Vxexec.exe")));
    m_f->Open([this](MainWindow& w) { AddRunCommands(w, m_f->platform, m_f->prompter); });
    m_f->window->show();
  }
  void cleanup() {
    for (RunView* view : Panel().Running()) view->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(Panel().Running().isEmpty(), 10000);
    m_f.reset();
  }

  void aRunShowsItsLinesItsInputAndItsEnd() {
    RunView* view =
        Run(QStringLiteral("ask.ftp"),
            Login() + QStringLiteral("CHARVARIABLE NAME\r\nconnect\r\nINPUT NAME \"Your name?\"\r\n"
                                     "LOCAL-MD \"%%NAME%%\"\r\nget \"/none.txt\" "
                                     "\"x.txt\"\r\ndisconnect\r\n"));
    QVERIFY(view);
    QVERIFY(Panel().isVisible());
    QVERIFY(m_f->Find<QTabWidget>("RunTabs").tabText(0).startsWith(QLatin1String("ask.ftp ")));
    QTRY_VERIFY2_WITH_TIMEOUT(view->Output().contains(QLatin1String("Your name?")),
                              qPrintable(view->Output()), 10000);
    auto* input = view->findChild<QLineEdit*>(QStringLiteral("RunInput"));
    // The question takes the keyboard, and an answer is no edit of the script.
    QCOMPARE(m_f->window->focusWidget(), input);
    const QString changedBefore = m_f->window->StatusText(1);
    QTest::keyClicks(input, QStringLiteral("Alice"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(m_f->window->StatusText(1), changedBefore);
    QVERIFY(!m_f->window->isWindowModified());
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 20000);
    QVERIFY2(view->Output().contains(QLatin1String("connect  -> OK")), qPrintable(view->Output()));
    // The run worked in the script's folder, with the answer it was given.
    QVERIFY(QFileInfo(m_f->ScriptFile(QStringLiteral("Alice"))).isDir());
    QCOMPARE(view->StatusText(), QStringLiteral("Finished: exit code 1, a command failed"));
    QCOMPARE(LineColour(*view, QStringLiteral("connect  -> OK")), QColor(0, 120, 0));
    QCOMPARE(LineColour(*view, QStringLiteral("-> FAILED")), QColor(190, 0, 0));

    // Open log: the desktop cannot, so the editor shows it itself.
    m_f->platform.openSucceeds = false;
    view->findChild<QPushButton*>(QStringLiteral("RunOpenLog"))->click();
    auto* log = m_f->window->findChild<QPlainTextEdit*>(QStringLiteral("LogView"));
    QVERIFY(log);
    QVERIFY(log->toPlainText().contains(QLatin1String("==== exit code 1")));
  }

  void stopEndsTheRunsProcessGroup() {
    RunView* view = Run(QStringLiteral("wait.ftp"), QStringLiteral("WAITSECONDS \"60\"\r\n"));
    QVERIFY(view && view->IsRunning());
    QTRY_VERIFY_WITH_TIMEOUT(view->StatusText().startsWith(QLatin1String("Running wait.ftp:1")),
                             10000);
    view->findChild<QPushButton*>(QStringLiteral("RunStop"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QCOMPARE(view->StatusText(), QStringLiteral("Finished: exit code 5, stopped before its end"));
    QVERIFY2(view->Output().contains(QLatin1String("stopped by SIGTERM")),
             qPrintable(view->Output()));
    // The statement the stop cut short has its line, in the colour of a failure.
    QVERIFY2(view->Output().contains(QLatin1String("wait.ftp:1  WAITSECONDS \"60\"  -> STOPPED by "
                                                   "SIGTERM\n")),
             qPrintable(view->Output()));
    QCOMPARE(LineColour(*view, QStringLiteral("-> STOPPED by SIGTERM")), QColor(190, 0, 0));
  }

  void textInTheScriptsCodePageShowsRightAndOutcomesGiveTheColours() {
    // "café €" in Windows-1252, and a message that only looks like a failure.
    RunView* view = Run(QStringLiteral("cafe.ftp"),
                        QByteArray("MESSAGE \"caf\xE9 \x80 -> FAILED\"\r\nLOCAL-MD \"d\"\r\n"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QVERIFY2(view->Output().contains(QStringLiteral("caf\u00e9 \u20ac")),
             qPrintable(view->Output()));
    QCOMPARE(LineColour(*view, QStringLiteral("caf\u00e9")), QColor(0, 120, 0));
    auto& output = *view->findChild<QPlainTextEdit*>(QStringLiteral("RunOutput"));
    QCOMPARE(output.maximumBlockCount(), RunView::kMaxLines);
    QVERIFY(!view->findChild<QLabel*>(QStringLiteral("RunTrimmed"))->isVisible());
  }

  void aRunnerWithoutTheStreamIsShownAsText() {
    // An older runner, which writes its log's text in the scripts' code page.
    const QString runner = m_f->platform.programFolder + QStringLiteral("Vxexec.exe");
    QFile::remove(runner);
    WriteBytes(runner, "#!/bin/sh\nprintf 'caf\\351 \\200  -> OK\\n'\n");
    QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RunView* view = Run(QStringLiteral("old.ftp"), QByteArray("MESSAGE \"x\"\r\n"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QVERIFY2(view->Output().contains(QStringLiteral("caf\u00e9 \u20ac  -> OK")),
             qPrintable(view->Output()));
  }

  void anyByteStreamFromTheRunnerIsReadWithoutHarm() {
    // Events of the wrong types, deep nesting, a long line and bytes that are not UTF-8.
    const QString runner = m_f->platform.programFolder + QStringLiteral("Vxexec.exe");
    QFile::remove(runner);
    WriteBytes(runner,
               "#!/bin/sh\n"
               "echo '{\"event\":\"start\"}'\n"
               "echo '{\"event\":1}'; echo '{\"event\":null}'; echo '{\"event\":[]}'\n"
               "echo '{\"event\":{\"a\":2}}'; echo '{\"event\":\"log\",\"text\":5}'\n"
               "echo '{\"event\":\"progress\",\"bytes\":\"x\",\"total\":1e400}'\n"
               "head -c 200000 /dev/zero | tr '\\0' '['; echo\n"
               "head -c 300000 /dev/zero | tr '\\0' 'a'; echo\n"
               "printf '{\"event\":\"log\",\"text\":\"\\377\\376 bad\"}\\n'\n"
               "echo '{\"event\":\"log\",\"text\":\"still here\"}'\n"
               "echo '{\"event\":\"end\",\"code\":0}'\n");
    QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RunView* view = Run(QStringLiteral("odd.ftp"), QByteArray("MESSAGE \"x\"\r\n"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QVERIFY2(view->Output().contains(QStringLiteral("still here")), qPrintable(view->Output()));
    QCOMPARE(view->StatusText(), QStringLiteral("Finished: exit code 0, every command succeeded"));
  }

  void theRunnerNeverWaitsForTheWindowAndTheOutputKeepsItsLastLines() {
    // 300,000 lines, far more than the pipe holds, written while the window is busy.
    const QString runner = m_f->platform.programFolder + QStringLiteral("Vxexec.exe");
    const QString done = m_f->platform.programFolder + QStringLiteral("written");
    QFile::remove(runner);
    WriteBytes(runner, QStringLiteral("#!/bin/sh\n"
                                      "yes '{\"event\":\"log\",\"text\":\"a line\"}' | "
                                      "head -n 300000\n"
                                      "echo '{\"event\":\"log\",\"text\":\"the last\"}'\n"
                                      "touch '%1'\n")
                           .arg(done)
                           .toUtf8());
    QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    RunView* view = Run(QStringLiteral("many.ftp"), QByteArray("MESSAGE \"x\"\r\n"));
    QVERIFY(view);
    QElapsedTimer busy;
    busy.start();
    while (!QFileInfo::exists(done) && busy.elapsed() < 20000) QThread::msleep(20);
    QVERIFY2(QFileInfo::exists(done), "the runner waited for the window to read its output");
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 20000);
    auto& output = *view->findChild<QPlainTextEdit*>(QStringLiteral("RunOutput"));
    QCOMPARE(output.document()->blockCount(), RunView::kMaxLines);
    QCOMPARE(output.document()->lastBlock().text(), QStringLiteral("the last"));
    QCOMPARE(output.document()->firstBlock().text(), QStringLiteral("a line"));
    QVERIFY(view->findChild<QLabel*>(QStringLiteral("RunTrimmed"))->isVisible());
  }

  void theKeyboardGoesBackToTheScriptWhenARunEndsInItsInput() {
    RunView* view =
        Run(QStringLiteral("ask2.ftp"), QStringLiteral("CHARVARIABLE A\r\nINPUT A \"First?\"\r\n"
                                                       "WAITSECONDS \"1\"\r\n"));
    QVERIFY(view);
    QTRY_VERIFY_WITH_TIMEOUT(view->Output().contains(QLatin1String("First?")), 10000);
    auto* input = view->findChild<QLineEdit*>(QStringLiteral("RunInput"));
    QCOMPARE(m_f->window->focusWidget(), input);
    QTest::keyClicks(input, QStringLiteral("x"));
    QTest::keyClick(input, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QVERIFY(!input->isEnabled());
    QCOMPARE(m_f->window->focusWidget(), &m_f->Editor());
  }

  void aTransferShowsItsProgress() {
    QProcess slow;
    const QString served = QDir::temp().filePath(QStringLiteral("vx-runpanel-slow"));
    QDir().mkpath(served);
    WriteBytes(served + QStringLiteral("/slow.bin"), QByteArray(3'000'000, 's'));
    slow.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(VX_FIXTURES "/ftp_server.py"), served, QStringLiteral("editor"),
                QStringLiteral("pw"), QStringLiteral("500000")});
    QVERIFY(slow.waitForReadyRead(10000));
    const QString port = QString::fromLatin1(slow.readLine()).trimmed();
    RunView* view = Run(QStringLiteral("slow.ftp"),
                        QStringLiteral("Host=\"127.0.0.1\"\r\nPort=%1\r\nUser=\"editor\"\r\n"
                                       "Password=\"pw\"\r\nconnect\r\nbinary\r\n"
                                       "get \"slow.bin\" \"slow.bin\"\r\n")
                            .arg(port));
    QVERIFY(view);
    auto* bar = view->findChild<QProgressBar*>(QStringLiteral("RunProgress"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->value() > 0, 10000);
    const int first = bar->value();
    QVERIFY2(bar->text().contains(QLatin1String("slow.bin")) &&
                 bar->text().contains(QLatin1String(" of 2.9 MB")) &&
                 bar->text().contains(QLatin1String("left")),
             qPrintable(bar->text()));
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > first, 10000);  // it moves
    view->Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsRunning(), 10000);
    QVERIFY(!bar->isVisible());
    slow.kill();
    slow.waitForFinished();
    QDir(served).removeRecursively();
  }

  void aClosedTabsRunGoesOn() {
    RunView* view = Run(QStringLiteral("wait.ftp"), QStringLiteral("WAITSECONDS \"60\"\r\n"));
    emit m_f->Find<QTabWidget>("RunTabs").tabCloseRequested(0);
    QCOMPARE(m_f->Find<QTabWidget>("RunTabs").count(), 0);
    QCOMPARE(Panel().Running(), QList<RunView*>{view});
  }

  void closingWithARunGoingOnAsks() {
    Run(QStringLiteral("wait.ftp"), QStringLiteral("WAITSECONDS \"60\"\r\n"));
    m_f->prompter.answers = {MessageAnswer::Cancel};
    QVERIFY(!m_f->window->close());
    QCOMPARE(m_f->prompter.messages.last().text,
             QStringLiteral("A script is still running.\n\nDo you want to stop it?"));
    QCOMPARE(Panel().Running().size(), 1);

    // No to saving, then Cancel to the runs: the window stays, and so do the edits.
    m_f->Type(QStringLiteral("x"));
    QVERIFY(m_f->window->IsChanged());
    m_f->prompter.answers = {MessageAnswer::No, MessageAnswer::Cancel};
    QVERIFY(!m_f->window->close());
    QVERIFY(m_f->window->IsChanged());
    QVERIFY(m_f->window->isWindowModified());
    m_f->prompter.messages.clear();
    m_f->prompter.answers = {MessageAnswer::No, MessageAnswer::Yes};
    QVERIFY(m_f->window->close());
    QCOMPARE(m_f->prompter.messages.size(), 2);  // the edits were asked about again
    QTRY_VERIFY_WITH_TIMEOUT(Panel().Running().isEmpty(), 10000);
  }

  void noLeavesTheRunRunningAfterTheEditorGoes() {
    RunView* view = Run(QStringLiteral("wait.ftp"), QStringLiteral("WAITSECONDS \"60\"\r\n"));
    QTest::qWait(200);
    const auto pid = static_cast<pid_t>(view->findChild<QProcess*>()->processId());
    m_f->prompter.answers = {MessageAnswer::No};
    QVERIFY(m_f->window->close());
    m_f.reset();                  // the window and its views go
    QCOMPARE(::kill(pid, 0), 0);  // the runner is still there
    ::kill(-pid, SIGKILL);
    m_f = std::make_unique<MainWindowFixture>();  // for cleanup
    m_f->Open([this](MainWindow& w) { AddRunCommands(w, m_f->platform, m_f->prompter); });
  }
};

QTEST_MAIN(RunPanelTest)
#include "RunPanelTest.moc"
