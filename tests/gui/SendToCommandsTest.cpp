#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include "app/SubsystemCommands.h"
#include "integration/SendToCommands.h"
#include "integration/SendToDescriptionDialog.h"
#include "integration/SendToEntries.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/TestFiles.h"

// The Send-To commands with the project's real launcher stub, a stand-in runner that records its
// arguments, and the desktop's folders in the test's own data folder.
class SendToCommandsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  int m_dialogsSeen = 0;
  QString m_problem;  // why the dialog refused the last description; empty when it took it

  SendToFolders Folders() const { return SendToFoldersIn(m_f->platform.dataHome); }
  QString Program(const char* name) const {
    return m_f->platform.programFolder + QLatin1String(name);
  }
  QString EntryFile(const QString& description) const {
    return QDir(Folders().entries).filePath(description + QStringLiteral(".desktop"));
  }

  // Answers the description dialog, once it is up, with `text` (typed) and OK, or Cancel.
  void AnswerDescription(const QString& text, bool ok = true) {
    QTimer::singleShot(0, this, [this, text, ok] {
      auto* dialog = qobject_cast<SendToDescriptionDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      ++m_dialogsSeen;
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
      edit->clear();
      QTest::keyClicks(edit, text);
      if (!ok) return dialog->reject();
      dialog->accept();
      // A refused description keeps the dialog open with the reason.
      m_problem = dialog->Problem();
      if (dialog->isVisible()) dialog->reject();
    });
  }

  // Makes a saved script the document.
  void OpenScript(const QString& name, const QByteArray& text) {
    m_f->AddScript(name, text);
    m_f->Select(name);
    QCOMPARE(m_f->window->ScriptPath(), m_f->ScriptFile(name));
  }

  void Add() { m_f->Action(TriggerName::kAddToSendToItem).trigger(); }
  void Remove() { m_f->Action(TriggerName::kRemoveFromSendToItem).trigger(); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_dialogsSeen = 0;
    QVERIFY(QFile::copy(QStringLiteral(VX_PROGRAM_FOLDER "/Vxstub.bin"), Program("Vxstub.bin")));
    // The stand-in runner writes each argument it gets on a line of its own.
    WriteBytes(Program("Vxexec.exe"),
               "#!/bin/sh\nout=\"$(dirname \"$0\")/runner-arguments\"\n: > \"$out\"\n"
               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n");
    QFile::setPermissions(Program("Vxexec.exe"),
                          QFile::permissions(Program("Vxexec.exe")) | QFileDevice::ExeOwner);
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
  }

  void cleanup() { m_f.reset(); }

  void addWritesALauncherThatRunsTheScriptOnTheFiles() {
    OpenScript(QStringLiteral("up load.ftp"), "ALLPARAMS send \"%%ALLPAR%%\"\r\n");
    AnswerDescription(QStringLiteral("Up to: the server"));  // ":" is dropped as typed
    Add();
    QCOMPARE(m_dialogsSeen, 1);
    QCOMPARE(m_f->MessageTexts(), QStringList());  // no parameter question, no error
    const QString launcher = Program("Up to the server.exe");
    QVERIFY(QFileInfo(launcher).isExecutable());

    const std::optional<SendToEntry> entry =
        ReadSendToEntry(Folders(), QStringLiteral("Up to the server.desktop"));
    QVERIFY(entry);
    QCOMPARE(entry->launcher, launcher);
    QCOMPARE(entry->comment, QStringLiteral("Up to the server [") +
                                 m_f->ScriptFile(QStringLiteral("up load.ftp")) + QLatin1Char(']'));
    QCOMPARE(entry->workingFolder, Program("Scripts"));
    for (const QString& mirror :
         {QDir(Folders().thunar).filePath(QStringLiteral("Quaylink-Up to the server.desktop")),
          QDir(Folders().kde).filePath(QStringLiteral("Quaylink-Up to the server.desktop")),
          QDir(Folders().nautilus).filePath(QStringLiteral("Up to the server"))}) {
      QVERIFY2(QFileInfo::exists(mirror), qPrintable(mirror));
    }
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()) {
      QCOMPARE(m_f->platform.started.last().second, QStringList{Folders().applications});
    }

    // Files with blanks and shell characters arrive as separate arguments, as they were.
    const QStringList files = {QStringLiteral("/tmp/a b.txt"),
                               QStringLiteral("/tmp/x;$(touch pwned) 'q' \"d\" `id`.txt")};
    QProcess run;
    run.start(launcher, files);
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    // The launcher asks the runner for a notification at the end, nobody watching.
    const QStringList expected = {QStringLiteral("--notify"),
                                  m_f->ScriptFile(QStringLiteral("up load.ftp")), files[0],
                                  files[1]};
    QCOMPARE(QString::fromUtf8(ReadBytes(Program("runner-arguments"))),
             expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));

    // A second Add names the entry that already runs the script.
    Add();
    QCOMPARE(m_dialogsSeen, 1);
    QCOMPARE(m_f->MessageTexts(),
             QStringList{QStringLiteral("This script is already active as a \"Send-To\" menu "
                                        "item!\n\nThis script is currently executed by means of "
                                        "the menu item called:\n      Up to the server.desktop")});
    QCOMPARE(m_f->prompter.messages[0].icon, MessageIcon::Error);
  }

  void aScriptWithoutParametersIsAddedOnlyAfterYes() {
    OpenScript(QStringLiteral("a.ftp"), "; %%Param1%%\r\nconnect\r\n");
    Add();  // Cancel
    QCOMPARE(m_dialogsSeen, 0);
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(
        QLatin1String("The SendTo menu is used to send selected files from the file manager\n")));
    QCOMPARE(m_f->prompter.messages[0].buttons, MessageButtons::YesCancel);
    QVERIFY(!QFileInfo::exists(Folders().entries));

    m_f->prompter.answers = {MessageAnswer::Yes};
    AnswerDescription(QStringLiteral("a"));
    Add();
    QCOMPARE(m_dialogsSeen, 1);
    QVERIFY(QFileInfo::exists(EntryFile(QStringLiteral("a"))));
  }

  void whichLinesCountAsParameters() {
    const struct {
      QStringList lines;
      bool uses;
    } cases[] = {
        {{QStringLiteral("; send %%Param1%%"), QStringLiteral("  ;%%param2%%")}, false},
        {{QStringLiteral("  allParams send x")}, true},
        {{QStringLiteral("get %%PARAM2%% x")}, true},
        {{QString(), QStringLiteral("connect")}, false},
        {{QStringLiteral("x allparams")}, false},
        {{}, false},
    };
    for (const auto& c : cases) QCOMPARE(ScriptUsesParameters(c.lines), c.uses);
  }

  void aDescriptionThatNamesNoFileIsRefused() {
    OpenScript(QStringLiteral("a.ftp"), "allparams\r\n");
    for (const QString& description : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
      AnswerDescription(description);
      Add();
      QVERIFY2(m_problem.contains(QLatin1String("cannot name a menu item")), qPrintable(m_problem));
    }
    QCOMPARE(m_f->MessageTexts(), QStringList());
    QVERIFY(!QFileInfo::exists(Folders().entries));
    QCOMPARE(QDir(m_f->platform.programFolder).entryList({QStringLiteral("*.exe")}),
             QStringList{QStringLiteral("Vxexec.exe")});
  }

  void anotherScriptsEntryIsReplacedOnlyAfterYes() {
    OpenScript(QStringLiteral("first.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("Shared"));
    Add();
    OpenScript(QStringLiteral("second.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("Shared"));
    Add();  // No
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(QLatin1String(
        "The menu item \"Shared\" already exists for another script:\n      Shared [")));
    QVERIFY(m_f->prompter.messages[0].text.contains(m_f->ScriptFile(QStringLiteral("first.ftp"))));
    const QString first = m_f->ScriptFile(QStringLiteral("first.ftp"));
    QCOMPARE(FindSendToEntry(Folders(), first), QStringLiteral("Shared.desktop"));

    m_f->prompter.answers = {MessageAnswer::Yes};
    AnswerDescription(QStringLiteral("Shared"));
    Add();
    QCOMPARE(FindSendToEntry(Folders(), first), QString());
    QCOMPARE(FindSendToEntry(Folders(), m_f->ScriptFile(QStringLiteral("second.ftp"))),
             QStringLiteral("Shared.desktop"));
    // Paths that differ in case are other files, which the entry does not belong to.
    QCOMPARE(FindSendToEntry(Folders(), m_f->ScriptFile(QStringLiteral("SECOND.FTP"))), QString());
  }

  void aMissingStubStopsBeforeAnyEntryIsWritten() {
    QVERIFY(QFile::remove(Program("Vxstub.bin")));
    OpenScript(QStringLiteral("a.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("a"));
    Add();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY2(m_f->prompter.messages[0].text.startsWith(
                 QLatin1String("Cannot copy the launcher stub \"") + Program("Vxstub.bin")),
             qPrintable(m_f->prompter.messages[0].text));
    QVERIFY(!QFileInfo::exists(Folders().entries));
    QVERIFY(!QFileInfo::exists(Program("a.exe")));
    QVERIFY(!m_f->window->findChild<QDialog*>(QStringLiteral("PleaseWait"))->isVisible());
  }

  void removeAsksPerEntryAndTakesLauncherAndEntryTogether() {
    OpenScript(QStringLiteral("a.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("one"));
    Add();
    // A second entry of the same script, as another copy of the program made it, and one of
    // another script whose description names this one.
    const QString script = m_f->ScriptFile(QStringLiteral("a.ftp"));
    WriteSendToEntry(Folders(),
                     {QStringLiteral("two"), SendToComment(QStringLiteral("two"), script),
                      Program("two.exe"), Program("Scripts"), SendToScriptKey(script)});
    WriteBytes(Program("two.exe"), "launcher");
    const QString spoof = QStringLiteral("Mine [") + script + QLatin1Char(']');
    const QString mine = m_f->ScriptFile(QStringLiteral("mine.ftp"));
    WriteSendToEntry(Folders(), {spoof, SendToComment(spoof, mine), Program("mine.exe"),
                                 Program("Scripts"), SendToScriptKey(mine)});
    OpenScript(QStringLiteral("other.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("other"));
    Add();
    m_f->Select(QStringLiteral("a.ftp"));
    m_f->prompter.messages.clear();

    m_f->prompter.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Remove();
    QCOMPARE(m_f->MessageTexts(),
             (QStringList{QStringLiteral("Remove one from the \"SendTo\" Menu?"),
                          QStringLiteral("Remove two from the \"SendTo\" Menu?")}));
    QVERIFY(QFileInfo::exists(EntryFile(QStringLiteral("one"))));
    QVERIFY(QFileInfo::exists(Program("one.exe")));
    QVERIFY(!QFileInfo::exists(EntryFile(QStringLiteral("two"))));
    QVERIFY(!QFileInfo::exists(Program("two.exe")));
    QVERIFY(!QFileInfo::exists(QDir(Folders().nautilus).filePath(QStringLiteral("two"))));

    // A launcher deleted by hand: Yes leaves the entry, which then still names the script.
    QVERIFY(QFile::remove(Program("one.exe")));
    m_f->prompter.messages.clear();
    m_f->prompter.answers = {MessageAnswer::Yes};
    Remove();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(QFileInfo::exists(EntryFile(QStringLiteral("one"))));
    QVERIFY(QFileInfo::exists(EntryFile(QStringLiteral("other"))));  // never offered
    QVERIFY(QFileInfo::exists(EntryFile(SendToFileStem(spoof))));
  }

  // A description no file name can hold, and one whose launcher would be a program file or a
  // file that no entry starts.
  void descriptionsThatWouldBreakFilesAreRefusedOrAsked() {
    OpenScript(QStringLiteral("a.ftp"), "allparams\r\n");
    const QByteArray runner = ReadBytes(Program("Vxexec.exe"));
    AnswerDescription(QStringLiteral("vxEXEC"));
    Add();
    QCOMPARE(m_problem, QStringLiteral("The menu item's launcher \"vxEXEC.exe\" would replace a "
                                       "file of the program itself.\n\nPlease give another "
                                       "description."));
    QCOMPARE(ReadBytes(Program("Vxexec.exe")), runner);

    AnswerDescription(QString(kLongestSendToStem + 1, QLatin1Char('d')));
    Add();
    QVERIFY2(m_problem.contains(QLatin1String("too long")), qPrintable(m_problem));
    QVERIFY(!QFileInfo::exists(Folders().entries));
    QCOMPARE(m_f->MessageTexts(), QStringList());

    // A standalone program of that name is replaced only after a Yes.
    WriteBytes(Program("t.exe"), "a standalone program");
    m_f->prompter.messages.clear();
    m_f->prompter.answers = {MessageAnswer::No};
    AnswerDescription(QStringLiteral("t"));
    Add();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(
        QStringLiteral("The file \"") + Program("t.exe") + QStringLiteral("\" already exists")));
    QCOMPARE(ReadBytes(Program("t.exe")), QByteArray("a standalone program"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    AnswerDescription(QStringLiteral("t"));
    Add();
    QCOMPARE(FindSendToEntry(Folders(), m_f->ScriptFile(QStringLiteral("a.ftp"))),
             QStringLiteral("t.desktop"));
  }

  // A program folder in which no entry could name a launcher: the launcher is made in the
  // user's own folder, and the entry names it there.
  void aLauncherNoEntryCanNameIsMadeInTheUsersFolder() {
    const QString programFolder = m_f->platform.programFolder;
    for (const char* name : {"50% off/", "cr\r\nlf/", "a=b/"}) {
      m_f->platform.programFolder = m_f->dir.filePath(QLatin1String(name));
      QVERIFY(QDir().mkpath(m_f->platform.programFolder));
      QCOMPARE(LauncherFolder(m_f->platform), m_f->platform.dataHome + QStringLiteral("/vornex/"));
    }
    m_f->platform.programFolder = m_f->dir.filePath(QStringLiteral("it's [1] $HOME/"));
    QVERIFY(QDir().mkpath(m_f->platform.programFolder));
    QCOMPARE(LauncherFolder(m_f->platform), m_f->platform.programFolder);
    m_f->platform.programFolder = programFolder;
  }

  // The entries as GLib's own tools read them: an entry whose description holds "%" loads and
  // runs, and no entry becomes a default application for any file type.
  void glibLoadsTheEntriesAndNoDefaultChanges() {
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    const QString database =
        QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (gio.isEmpty() || database.isEmpty()) QSKIP("gio or update-desktop-database is missing");
    OpenScript(QStringLiteral("up.ftp"), "allparams\r\n");
    AnswerDescription(QStringLiteral("100% sent"));
    Add();
    QCOMPARE(m_f->MessageTexts(), QStringList());
    QCOMPARE(QProcess::execute(database, {Folders().applications}), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_f->platform.dataHome);
    env.insert(QStringLiteral("XDG_DATA_DIRS"), m_f->dir.filePath(QStringLiteral("no-system")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_f->dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("X-None"));
    auto run = [&env](const QString& program, const QStringList& arguments) {
      QProcess p;
      p.setProcessEnvironment(env);
      p.start(program, arguments);
      p.waitForFinished(20000);
      return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    };
    for (const char* type : {"application/octet-stream", "text/plain", "image/png"}) {
      const QString answer = run(gio, {QStringLiteral("mime"), QLatin1String(type)});
      QVERIFY2(answer.contains(QLatin1String("No default applications")), qPrintable(answer));
      QVERIFY2(!answer.contains(QLatin1String("100")), qPrintable(answer));
    }
    QVERIFY(!QFileInfo::exists(m_f->dir.filePath(QStringLiteral("config/mimeapps.list"))));

    // Both the entry and Thunar's mirror start the launcher with the files.
    const QStringList loaded = {
        EntryFile(QStringLiteral("100_ sent")),
        QDir(Folders().thunar).filePath(QStringLiteral("Quaylink-100_ sent.desktop"))};
    for (const QString& file : loaded) {
      QFile::remove(Program("runner-arguments"));
      const QString answer = run(gio, {QStringLiteral("launch"), file, QStringLiteral("/tmp/a b")});
      QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(Program("runner-arguments")), qPrintable(answer),
                                10000);
      QTRY_COMPARE(QString::fromUtf8(ReadBytes(Program("runner-arguments"))),
                   QStringLiteral("--notify\n") + m_f->ScriptFile(QStringLiteral("up.ftp")) +
                       QStringLiteral("\n/tmp/a b\n"));
    }
  }
};

QTEST_MAIN(SendToCommandsTest)
#include "SendToCommandsTest.moc"
