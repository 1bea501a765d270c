#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "app/SubsystemCommands.h"
#include "std/StubSlots.h"
#include "tests/support/MainWindowFixture.h"

// Create an EXE program, from the toolbar button and the menu item, with the project's real
// standalone stub.
class StandaloneCommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  QString Program(const char* name) const {
    return m_f->platform.programFolder + QLatin1String(name);
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    QVERIFY(QFile::copy(QStringLiteral(VX_PROGRAM_FOLDER "/Vxsolo.bin"), Program("Vxsolo.bin")));
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
    m_f->AddScript(QStringLiteral("night.job.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("night.job.ftp"));
  }

  void cleanup() { m_f.reset(); }

  void theSaveDialogIsPresetAndCancelWritesNothing() {
    m_f->Button(TriggerName::kMakeProgramButton).click();
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    const SaveDialogRequest& r = m_f->prompter.saveRequests[0];
    QCOMPARE(r.title, QStringLiteral("Create EXE file for script..."));
    // No ".exe" is offered or added (a file manager takes such a name for a Windows program and
    // asks what to open it with), but the filter still lists and takes ".exe" files.
    QCOMPARE(r.filter, QStringLiteral("Programs (*);;EXE files (*.exe)"));
    QCOMPARE(r.defaultSuffix, QString());
    QCOMPARE(r.folder, m_f->platform.programFolder);
    QCOMPARE(r.fileName, QStringLiteral("night.job"));
    QCOMPARE(QDir(m_f->platform.programFolder).entryList({QStringLiteral("night*")}),
             QStringList());
    QCOMPARE(m_f->prompter.messages.size(), 0);
  }

  // The suggested name runs in a file manager: the desktop takes it for a program of this
  // machine, where a name ending in ".exe" is a Windows program to it. A name typed with ".exe"
  // is built as it is, owner-only like every standalone program.
  void theSuggestedNameIsANativeProgramAndExeStillWorks() {
    m_f->Editor().SetLines({QStringLiteral("connect")});
    m_f->prompter.saveNames = {Program("night.job"), Program("typed.exe")};
    m_f->Button(TriggerName::kMakeProgramButton).click();
    m_f->Button(TriggerName::kMakeProgramButton).click();
    QCOMPARE(m_f->prompter.saveRequests[0].fileName, QStringLiteral("night.job"));
    for (const char* name : {"night.job", "typed.exe"}) {
      QVERIFY2(QFileInfo(Program(name)).isExecutable(), name);
      QCOMPARE(QFile::permissions(Program(name)),
               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                   QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }
    // The type as GLib gives it, which Thunar and Nautilus go by (shared-mime-info's globs, then
    // its magic).
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty()) QSKIP("gio is missing");
    const auto typeOf = [&gio](const QString& file) {
      QProcess query;
      query.start(gio, {QStringLiteral("info"), QStringLiteral("-a"),
                        QStringLiteral("standard::content-type"), file});
      query.waitForFinished(30000);
      const QString said = QString::fromUtf8(query.readAllStandardOutput());
      const qsizetype at = said.indexOf(QLatin1String("standard::content-type: "));
      return at < 0 ? said : said.mid(at + 24).trimmed();
    };
    QCOMPARE(typeOf(Program("night.job")), QStringLiteral("application/x-executable"));
    QCOMPARE(typeOf(Program("typed.exe")), QStringLiteral("application/x-ms-dos-executable"));
  }

  void aNameOfTheProgramsOwnFilesIsRefused() {
    WriteBytes(Program("Vornex"), "the editor");
    m_f->prompter.saveNames = {Program("vornex")};
    m_f->Button(TriggerName::kMakeProgramButton).click();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY(m_f->prompter.messages[0].text.contains(QLatin1String("\"vornex\" would replace")));
    QCOMPARE(ReadBytes(Program("Vornex")), QByteArray("the editor"));
    QVERIFY(!QFileInfo::exists(Program("vornex")));
  }

  void theEditedLinesGoInAndTheNoticeNamesTheFilesToShip() {
    m_f->Editor().SetLines({QStringLiteral("  dial "), QStringLiteral("unzip \"a.zip\"")});
    m_f->window->MarkChanged();
    const QString target = Program("night.exe");
    WriteBytes(target, "an old program");
    m_f->prompter.saveNames = {target};
    m_f->Action(TriggerName::kMakeProgramItem).trigger();
    const QByteArray built = ReadBytes(target);
    QCOMPARE(built.size(), ReadBytes(Program("Vxsolo.bin")).size());
    const qsizetype lines = built.indexOf("; Top\0\0", kSoloSlotStart);
    QVERIFY(lines > static_cast<qsizetype>(kSoloSlotStart));
    QCOMPARE(built.mid(lines + kSoloLineRoom, 9), QByteArray("  dial \0\0", 9));
    QCOMPARE(built.mid(lines + 2 * kSoloLineRoom, 14), QByteArray("unzip \"a.zip\"\0", 14));
    // The script slot names the file on disk; the edits stay unsaved.
    QVERIFY(built.contains(
        '"' + QFile::encodeName(m_f->ScriptFile(QStringLiteral("night.job.ftp"))) + '"'));
    QVERIFY(m_f->window->IsChanged());
    QCOMPARE(ReadBytes(m_f->ScriptFile(QStringLiteral("night.job.ftp"))),
             QByteArray("connect\r\n"));
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Information);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(
        QLatin1String("Please note:\n\n!! Your script contained the \"DIAL\" command.")));
    QVERIFY(m_f->prompter.messages[0].text.contains(QLatin1String("ZIP/UNZIP")));
    QVERIFY(!m_f->prompter.messages[0].text.contains(QLatin1String("#INCLUDE")));
    QVERIFY(!m_f->window->findChild<QDialog*>(QStringLiteral("PleaseWait"))->isVisible());

    // A script of none of the kinds gets no notice.
    m_f->Editor().SetLines({QStringLiteral("connect")});
    m_f->prompter.saveNames = {target};
    m_f->Button(TriggerName::kMakeProgramButton).click();
    QCOMPARE(m_f->prompter.messages.size(), 1);
  }

  void aMissingStubIsReportedAndNoNoticeFollows() {
    QVERIFY(QFile::remove(Program("Vxsolo.bin")));
    m_f->Editor().SetLines({QStringLiteral("dial")});
    m_f->prompter.saveNames = {Program("x.exe")};
    m_f->Button(TriggerName::kMakeProgramButton).click();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
    QVERIFY2(m_f->prompter.messages[0].text.startsWith(
                 QLatin1String("Cannot copy the program stub \"") + Program("Vxsolo.bin")),
             qPrintable(m_f->prompter.messages[0].text));
    QVERIFY(!QFileInfo::exists(Program("x.exe")));
    QVERIFY(!m_f->window->findChild<QDialog*>(QStringLiteral("PleaseWait"))->isVisible());
  }
};

QTEST_MAIN(StandaloneCommandTest)
#include "StandaloneCommandTest.moc"
