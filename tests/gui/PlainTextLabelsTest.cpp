#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "integration/RunView.h"
#include "platform/QtPrompter.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TestFiles.h"

namespace {

// The text a label shows, as a screen reader is told it: rich text comes out rendered, without
// its tags.
QString ShownText(QWidget* label) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
  return face != nullptr ? face->text(QAccessible::Name) : QString();
}

}  // namespace

// Texts from outside (script lines, file names, what a runner or server said) are shown as the
// text they are: markup in them never becomes bold type, a picture or a link.
class PlainTextLabelsTest : public QObject {
  Q_OBJECT

 private slots:
  void theRunsPanelShowsAStatementAndAFileNameAsWritten() {
    QTemporaryDir dir;
    // A runner that reports a statement and a transfer with markup and "%p" in them, then waits.
    const QString runner = dir.filePath(QStringLiteral("runner"));
    WriteBytes(runner,
               "#!/bin/sh\n"
               "echo '{\"event\":\"statement-start\",\"file\":\"/s/a.ftp\",\"line\":1,"
               "\"statement\":\"MESSAGE \\\"<b>x</b><img src=y>&amp;\\\"\"}'\n"
               "echo '{\"event\":\"progress\",\"local\":\"/s/<b>50%p&amp;.bin\","
               "\"remote\":\"r\",\"bytes\":10,\"total\":100,\"rate\":0}'\n"
               "exec sleep 30\n");
    QFile::setPermissions(runner, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString script = dir.filePath(QStringLiteral("a.ftp"));
    WriteBytes(script, "MESSAGE \"x\"\r\n");
    FakePlatform platform;
    FakePrompter prompter;
    RunView view(platform, prompter, runner, script);
    view.show();
    QVERIFY(view.Start());
    auto* status = view.findChild<QLabel*>(QStringLiteral("RunStatus"));
    QTRY_VERIFY_WITH_TIMEOUT(view.StatusText().contains(QLatin1String("<b>")), 10000);
    QCOMPARE(ShownText(status),
             QStringLiteral("Running a.ftp:1  MESSAGE \"<b>x</b><img src=y>&amp;\""));
    auto* bar = view.findChild<QProgressBar*>(QStringLiteral("RunProgress"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
    QVERIFY2(bar->text().startsWith(QLatin1String("<b>50%p&amp;.bin  10 bytes of 100 bytes")),
             qPrintable(bar->text()));
    view.Stop();
    QTRY_VERIFY_WITH_TIMEOUT(!view.IsRunning(), 10000);
  }

  void aMessageBoxShowsItsTextAsWritten() {
    QtPrompter prompter;
    const QString text = QStringLiteral("There is no file \"/s/<b>x</b><a href=\"y\">z</a>.ftp\".");
    QString shown;
    QTimer::singleShot(0, [&shown] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = ShownText(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
      box->accept();
    });
    prompter.Message(text, MessageIcon::Error, MessageButtons::Ok);
    QCOMPARE(shown, text);
  }
};

QTEST_MAIN(PlainTextLabelsTest)
#include "PlainTextLabelsTest.moc"
