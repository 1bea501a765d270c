#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app/SubsystemCommands.h"
#include "generate/SendToProfileDialog.h"
#include "integration/SendToDescriptionDialog.h"
#include "tests/support/MainWindowFixture.h"

// Create a Send-To script: the questions, the folder dialog, the save dialog, the new document
// and the offer to add it to the Send-To menu.
class SendToProfileCommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  QStringList m_dialogs;  // the modal dialogs seen, by objectName

  // Answers the folder dialog, once it is up, with `folder` (OK), or Cancel when it is null.
  void AnswerFolder(const QString& folder) {
    QTimer::singleShot(0, this, [this, folder] {
      auto* dialog = qobject_cast<SendToProfileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      m_dialogs << dialog->objectName();
      QCOMPARE(dialog->windowTitle(), QStringLiteral("CreateSendToFromProfile"));
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("Edit1"));
      QCOMPARE(edit->text(), QString());  // empty whenever it opens
      QTest::keyClicks(edit, folder);
      folder.isNull() ? dialog->reject() : dialog->accept();
    });
  }

  // Cancels the description dialog of the Add command once it comes up, within `tries` passes
  // of the event loop.
  void CancelDescription(int tries) {
    QTimer::singleShot(0, this, [this, tries] {
      if (auto* dialog =
              qobject_cast<SendToDescriptionDialog*>(QApplication::activeModalWidget())) {
        m_dialogs << dialog->objectName();
        dialog->reject();
      } else if (tries > 0) {
        CancelDescription(tries - 1);
      }
    });
  }

  void Run() { m_f->Button(TriggerName::kSendToScriptButton).click(); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_dialogs.clear();
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
    m_f->window->show();
  }

  void cleanup() { m_f.reset(); }

  void writesLoadsAndSelectsTheNewScript() {
    const QString path = m_f->ScriptFile(QStringLiteral("send to docs.ftp"));
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::No};
    m_f->prompter.saveNames = {path};
    AnswerFolder(QStringLiteral("/in box"));
    Run();
    QCOMPARE(m_dialogs, QStringList{QStringLiteral("CreateSendToFromProfile")});
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(m_f->prompter.saveRequests[0].fileName, QStringLiteral(".ftp"));
    QCOMPARE(m_f->prompter.saveRequests[0].folder, m_f->Scripts());
    QCOMPARE(m_f->prompter.saveRequests[0].defaultSuffix, QStringLiteral("ftp"));
    QCOMPARE(m_f->window->ScriptPath(), path);  // blanks kept
    QVERIFY(!m_f->window->IsChanged());
    QCOMPARE(m_f->window->StatusText(1), QStringLiteral("..."));
    QCOMPARE(m_f->window->SelectedScriptPath(), path);
    QStringList expected = FixtureLines("send-to-profile-script.txt");
    for (QString& line : expected)
      line.replace(QLatin1String("{REMOTE}"), QStringLiteral("/in box"));
    QCOMPARE(m_f->Editor().Lines(), expected);  // shown unscrambled
    QVERIFY(!ReadBytes(path).contains("<Your password here>"));
    QCOMPARE(m_f->MessageTexts().size(), 2);
    QVERIFY(m_f->MessageTexts()[0].startsWith(QLatin1String(
        "This option will generate a special Script that may be used\nto create a Menu Item in "
        "the file manager's Send-To Context Menu.")));
    QVERIFY(m_f->MessageTexts()[1].startsWith(
        QLatin1String("Do you want to add this script to the file manager's Send-To Menu Now?")));
    QVERIFY(m_f->MessageTexts()[1].contains(
        QLatin1String("\"&Add this script to the file manager's \"Send-To\" context menu...\"")));
  }

  void unsavedEditsAreOfferedAfterTheSaveDialog() {
    m_f->Type(QStringLiteral("edited"));
    QVERIFY(m_f->window->IsChanged());
    // Yes to go on, No to saving the edits, No to adding.
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::No, MessageAnswer::No};
    m_f->prompter.saveNames = {m_f->ScriptFile(QStringLiteral("s.ftp"))};
    AnswerFolder(QStringLiteral("/up"));
    Run();
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(m_f->MessageTexts().size(), 3);
    QVERIFY(m_f->MessageTexts()[1].startsWith(QLatin1String("The file has changed...")));
    QCOMPARE(m_f->Editor().Lines().size(), 61);
  }

  void yesToAddingRunsAddWithoutTheParameterQuestion() {
    m_f->prompter.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    m_f->prompter.saveNames = {m_f->ScriptFile(QStringLiteral("s.ftp"))};
    AnswerFolder(QStringLiteral("/up"));
    CancelDescription(1000);
    Run();
    QCOMPARE(m_dialogs, (QStringList{QStringLiteral("CreateSendToFromProfile"),
                                     QStringLiteral("CreateASendTo")}));
    QCOMPARE(m_f->MessageTexts().size(), 2);
  }

  // A folder that would not stay one argument is refused as the dialog closes, before a file
  // name is asked for: nothing is written and the document stays.
  void aFolderThatCannotBeAnArgumentIsRefused() {
    m_f->Type(QStringLiteral("kept"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_f->prompter.saveNames = {m_f->ScriptFile(QStringLiteral("s.ftp"))};
    AnswerFolder(QStringLiteral("/in\" \"/etc"));
    Run();
    QCOMPARE(m_dialogs, QStringList{QStringLiteral("CreateSendToFromProfile")});
    QCOMPARE(m_f->prompter.saveRequests.size(), 0);
    QCOMPARE(m_f->MessageTexts().size(), 2);
    QCOMPARE(m_f->MessageTexts()[1],
             QStringLiteral("\"Remote directory to send files to:\" cannot go into the script: "
                            "it holds a double quote, which would end its argument.\n\nNothing "
                            "was written; change it and try again."));
    QCOMPARE(QDir(m_f->Scripts()).entryList(QDir::Files), QStringList());
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("kept")});
    QVERIFY(m_f->window->IsChanged());
  }

  void cancellingWritesNothing() {
    m_f->Type(QStringLiteral("kept"));
    // No to the first question; then Cancel in the folder dialog; then Cancel in the save dialog.
    m_f->prompter.answers = {MessageAnswer::No};
    Run();
    m_f->prompter.answers = {MessageAnswer::Yes};
    AnswerFolder(QString());
    Run();
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_dialogs.clear();
    AnswerFolder(QStringLiteral("/up"));
    Run();
    QCOMPARE(m_f->prompter.saveRequests.size(), 1);
    QCOMPARE(QDir(m_f->Scripts()).entryList(QDir::Files), QStringList());
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("kept")});
    QVERIFY(m_f->window->IsChanged());
  }

  void aFileThatCannotBeWrittenLeavesTheDocumentItsPath() {
    m_f->AddScript(QStringLiteral("old.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("old.ftp"));
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_f->prompter.saveNames = {m_f->ScriptFile(QStringLiteral("no/such/folder.ftp"))};
    AnswerFolder(QStringLiteral("/up"));
    Run();
    QCOMPARE(m_f->MessageTexts().size(), 2);
    QVERIFY(m_f->MessageTexts()[1].startsWith(QLatin1String("Cannot save the script")));
    QCOMPARE(m_f->prompter.messages[1].icon, MessageIcon::Error);
    QCOMPARE(m_f->window->ScriptPath(), m_f->ScriptFile(QStringLiteral("old.ftp")));
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("connect")});
  }
};

QTEST_MAIN(SendToProfileCommandTest)
#include "SendToProfileCommandTest.moc"
