#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "editor/StatusLamp.h"
#include "generate/ScriptWizard.h"
#include "generate/WizardCommand.h"
#include "platform/IniFile.h"
#include "platform/SettingsFiles.h"
#include "tests/support/MainWindowFixture.h"

class ScriptWizardTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  MainWindow* m_w = nullptr;
  bool m_wizardSeen = false;

  QString WizardIni() const {
    return WizardSettingsPath(m_f->platform.settingsFolder, m_f->platform.ProgramFile());
  }

  // Opens the wizard through its menu item; `act` runs on it once it is up, and must close it.
  void RunWizard(const std::function<void(ScriptWizard&)>& act) {
    m_wizardSeen = false;
    QTimer::singleShot(0, this, [this, act] {
      auto* wizard = qobject_cast<ScriptWizard*>(QApplication::activeModalWidget());
      if (wizard == nullptr) return;
      m_wizardSeen = true;
      act(*wizard);
    });
    m_f->Action(TriggerName::kWizardItem).trigger();
  }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_f->platform.dialEntries = {QStringLiteral("Office")};
    m_w = &m_f->Open([this](MainWindow& w) { AddWizardCommand(w, m_f->prompter, m_f->platform); });
    m_w->show();
  }

  void cleanup() { m_f.reset(); }

  void finishWithTheStartValuesWritesTheWholeFrame() {
    m_f->AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("a.ftp"));
    RunWizard([](ScriptWizard& wizard) {
      QCOMPARE(wizard.windowTitle(), QStringLiteral("Scripting Wizard..."));
      QCOMPARE(Child<QTabWidget>(wizard, "PageControl1")->currentIndex(), 0);
      QCOMPARE(wizard.focusWidget(), Child<QPlainTextEdit>(wizard, "Memo1"));
      Child<QPushButton>(wizard, "BitBtn1")->click();
    });
    QVERIFY(m_wizardSeen);
    QCOMPARE(m_f->Editor().Lines(), FixtureLines("wizard-start-values.txt"));
    QVERIFY(m_w->IsChanged());
    // Changed, but panel 1 and the lamp stay as the save question left them.
    QCOMPARE(m_w->StatusText(1), QStringLiteral("..."));
    QVERIFY(!m_f->Find<StatusLamp>("Light").IsOn());
    QVERIFY(m_w->ScriptPath().isEmpty());
    QCOMPARE(m_w->StatusText(0), QString());
    QCOMPARE(m_f->Editor().StyleAt(6, 0), (CharStyle{StyleColour::Blue, true}));  // Host=
    QCOMPARE(m_f->Editor().CaretLine(), 0);
  }

  // Each line of the description is a comment line, however the line was broken.
  void everyDescriptionLineIsACommentLine() {
    m_f->AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("a.ftp"));
    RunWizard([](ScriptWizard& wizard) {
      auto* memo = Child<QPlainTextEdit>(wizard, "Memo1");
      QTest::keyClicks(memo, QStringLiteral("Line one"));
      QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
      QTest::keyClicks(memo, QStringLiteral("Line two"));
      QTest::keyClick(memo, Qt::Key_Return);
      QTest::keyClicks(memo, QStringLiteral("three"));
      Child<QPushButton>(wizard, "BitBtn1")->click();
    });
    QVERIFY(m_wizardSeen);
    QCOMPARE(m_f->Editor().Lines().mid(0, 3),
             (QStringList{QStringLiteral("; Line one"), QStringLiteral("; Line two"),
                          QStringLiteral("; three")}));
  }

  void cancelLeavesTheDocumentAsItWas() {
    m_f->AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("a.ftp"));
    RunWizard([](ScriptWizard& wizard) { QTest::keyClick(&wizard, Qt::Key_Escape); });
    QVERIFY(m_wizardSeen);
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("connect")});
    QCOMPARE(m_w->ScriptPath(), m_f->ScriptFile(QStringLiteral("a.ftp")));
    QVERIFY(!m_w->IsChanged());
  }

  void aSaveThatFailsKeepsTheWizardClosed() {
    m_f->AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("a.ftp"));
    m_f->Type(QStringLiteral("x"));
    QVERIFY(QFile::remove(m_f->ScriptFile(QStringLiteral("a.ftp"))));
    QVERIFY(QDir(m_f->Scripts()).mkdir(QStringLiteral("a.ftp")));  // cannot be written
    m_f->prompter.answers.push_back(MessageAnswer::Yes);
    RunWizard([](ScriptWizard& wizard) { wizard.reject(); });
    QVERIFY(!m_wizardSeen);
    QCOMPARE(m_f->prompter.messages.size(), 2);  // the question, then the save's error
    QVERIFY(m_w->IsChanged());
  }

  void activitiesAreChosenFilledAndSubmitted() {
    ScriptWizard wizard(m_f->prompter, m_f->platform);
    wizard.show();
    auto* chooser = Child<QComboBox>(wizard, "ComboBox2");
    QCOMPARE(chooser->count(), 36);
    QCOMPARE(chooser->maxVisibleItems(), 20);
    QWidget* panel = Child<QWidget>(wizard, "ActivityPanel");
    QVERIFY(!panel->isVisible());
    QVERIFY(Child<QPushButton>(wizard, "Button1")->isDefault());
    Child<QTabWidget>(wizard, "PageControl1")->setCurrentIndex(3);

    // Send a file: the destination fills itself from the file as it takes the focus.
    wizard.ChooseActivity(8);
    QVERIFY(panel->isVisible());
    auto* file = Child<QLineEdit>(wizard, "Activity8A");
    auto* destination = Child<QLineEdit>(wizard, "Activity8B");
    file->setText(QStringLiteral("\"/home/u/my files/a.txt\""));
    destination->setText(QStringLiteral("typed"));
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(destination, &in);
    QCOMPARE(destination->text(), QStringLiteral("a.txt"));
    wizard.SubmitActivity();
    QVERIFY(!panel->isVisible());
    QCOMPARE(chooser->currentText(), QString());
    auto* list = Child<QPlainTextEdit>(wizard, "Memo2");
    QCOMPARE(list->toPlainText(), QStringLiteral("; Send a file to remote host\nsend "
                                                 "\"/home/u/my files/a.txt\" \"a.txt\""));

    // Choosing "Rename a remote file" again empties its fields; "Send NEWER files" keeps them.
    wizard.ChooseActivity(12);
    Child<QLineEdit>(wizard, "Activity12A")->setText(QStringLiteral("old"));
    wizard.CancelActivity();
    wizard.ChooseActivity(12);
    QCOMPARE(Child<QLineEdit>(wizard, "Activity12A")->text(), QString());
    wizard.SubmitActivity();  // the guard fails: nothing is appended
    wizard.ChooseActivity(17);
    Child<QLineEdit>(wizard, "Activity17A")->setText(QStringLiteral("*.txt"));
    wizard.CancelActivity();
    wizard.ChooseActivity(17);
    QCOMPARE(Child<QLineEdit>(wizard, "Activity17A")->text(), QStringLiteral("*.txt"));
    // A wait of 0 seconds appends nothing; the jump label starts as "Jump1".
    wizard.ChooseActivity(24);
    QCOMPARE(Child<QDoubleSpinBox>(wizard, "Activity24A")->value(), 10);
    Child<QDoubleSpinBox>(wizard, "Activity24A")->setValue(0.5);  // its whole part is 0
    wizard.SubmitActivity();
    wizard.ChooseActivity(28);
    wizard.SubmitActivity();
    QCOMPARE(list->toPlainText().split(QLatin1Char('\n')).mid(2),
             (QStringList{QStringLiteral("; Add a \"Jump-To-Label\""), QStringLiteral(":Jump1")}));
    wizard.reject();
  }

  void enterSubmitsOneActivityAfterAnother() {
    ScriptWizard wizard(m_f->prompter, m_f->platform);
    wizard.show();
    QVERIFY(QTest::qWaitForWindowActive(&wizard));
    auto* list = Child<QPlainTextEdit>(wizard, "Memo2");
    auto* tabs = Child<QTabWidget>(wizard, "PageControl1");
    for (int i = 0; i < tabs->count(); ++i) {
      if (tabs->widget(i)->isAncestorOf(list)) tabs->setCurrentIndex(i);  // the activities
    }
    wizard.ChooseActivity(24);  // the seconds, 10 to start with
    QTest::keyClick(wizard.focusWidget(), Qt::Key_Return);
    wizard.ChooseActivity(25);
    QTest::keyClicks(wizard.focusWidget(), QStringLiteral("out"));
    QTest::keyClick(wizard.focusWidget(), Qt::Key_Return);
    QVERIFY2(list->toPlainText().contains(QLatin1String("WaitSeconds \"10\"")),
             qPrintable(list->toPlainText()));
    QVERIFY2(list->toPlainText().contains(QLatin1String("Local-MD \"out\"")),
             qPrintable(list->toPlainText()));
    wizard.reject();
  }

  // A pasted host that would add a statement stops Finish with a message naming the field; the
  // wizard stays open and the document keeps its text.
  void finishRefusesAFieldThatWouldAddAStatement() {
    m_f->AddScript(QStringLiteral("a.ftp"), "connect\r\n");
    m_f->Select(QStringLiteral("a.ftp"));
    bool stayedOpen = false;
    RunWizard([&stayedOpen](ScriptWizard& wizard) {
      Child<QLineEdit>(wizard, "Edit3")
          ->setText(QStringLiteral("127.0.0.1\"\r\nLOCAL-EXECANDWAIT \"touch\" \"PWNED\""));
      Child<QPushButton>(wizard, "BitBtn1")->click();
      stayedOpen = wizard.isVisible();
      // The field named is shown, with the focus, to be mended at once.
      QCOMPARE(Child<QTabWidget>(wizard, "PageControl1")->currentIndex(), 2);
      QCOMPARE(wizard.focusWidget(), Child<QLineEdit>(wizard, "Edit3"));
      wizard.reject();
    });
    QVERIFY(m_wizardSeen);
    QVERIFY(stayedOpen);
    QCOMPARE(m_f->MessageTexts(),
             QStringList{QStringLiteral("\"FTP Host:\" on the Host page cannot go into the "
                                        "script: it holds a line break (CR).\n\nNothing was "
                                        "written; change it and try again.")});
    QCOMPARE(m_f->Editor().Lines(), QStringList{QStringLiteral("connect")});
  }

  // Submit with a field that cannot be an argument says which, appends nothing and keeps the
  // page with what was typed.
  void submitRefusesAFieldThatCannotBeAnArgument() {
    ScriptWizard wizard(m_f->prompter, m_f->platform);
    wizard.show();
    Child<QTabWidget>(wizard, "PageControl1")->setCurrentIndex(3);
    wizard.ChooseActivity(12);
    Child<QLineEdit>(wizard, "Activity12A")->setText(QStringLiteral("old"));
    Child<QLineEdit>(wizard, "Activity12B")->setText(QStringLiteral("new\" \"x"));
    wizard.SubmitActivity();
    QCOMPARE(m_f->MessageTexts(),
             QStringList{QStringLiteral("\"Rename to:\" cannot go into the script: it holds a "
                                        "double quote, which would end its argument.\n\nNothing "
                                        "was written; change it and try again.")});
    QVERIFY(Child<QWidget>(wizard, "ActivityPanel")->isVisible());
    QCOMPARE(Child<QLineEdit>(wizard, "Activity12B")->text(), QStringLiteral("new\" \"x"));
    QCOMPARE(Child<QPlainTextEdit>(wizard, "Memo2")->toPlainText(), QString());
    Child<QLineEdit>(wizard, "Activity12B")->setText(QStringLiteral("new"));
    wizard.SubmitActivity();
    QCOMPARE(Child<QPlainTextEdit>(wizard, "Memo2")->toPlainText(),
             QStringLiteral("; Rename a remote file\nRemote-Rename \"old\" \"new\""));
    wizard.reject();
  }

  // A file chosen with "..." whose name would break its line is named in a message, escaped, and
  // not taken; the next, sound one is.
  void aChosenFileThatWouldBreakItsLineIsNotTaken() {
    ScriptWizard wizard(m_f->prompter, m_f->platform);
    wizard.show();
    for (int activity : {8, 11, 13, 15, 16}) {
      wizard.ChooseActivity(activity);
      QWidget* page =
          Child<QWidget>(wizard, qPrintable(QStringLiteral("Activity%1").arg(activity)));
      auto* field = page->findChild<QLineEdit*>(QStringLiteral("Activity%1A").arg(activity));
      auto* choose = page->findChild<QToolButton*>();
      QVERIFY(field != nullptr && choose != nullptr);
      field->setText(QStringLiteral("typed"));
      m_f->prompter.messages.clear();
      m_f->prompter.openNames = {QStringLiteral("/tmp/a\"\nLOCAL-EXEC \"x\".txt"),
                                 QStringLiteral("/tmp/a\u2029b.txt"),
                                 QStringLiteral("/tmp/my file.txt")};
      choose->click();
      QCOMPARE(field->text(), QStringLiteral("typed"));
      choose->click();
      QCOMPARE(field->text(), QStringLiteral("typed"));
      QCOMPARE(m_f->MessageTexts(),
               (QStringList{QStringLiteral("The chosen file \"/tmp/a\"\\x0aLOCAL-EXEC \"x\".txt\" "
                                           "cannot go into the script: it holds a double quote."
                                           "\n\nNothing was written; change it and try again."),
                            QStringLiteral("The chosen file \"/tmp/a\\u2029b.txt\" cannot go into "
                                           "the script: it holds a paragraph separator (U+2029)."
                                           "\n\nNothing was written; change it and try again.")}));
      choose->click();
      QCOMPARE(field->text(), QStringLiteral("\"/tmp/my file.txt\""));
      wizard.CancelActivity();
    }
    wizard.reject();
  }

  void dialUpAndProxyFieldsFollowTheirBoxesAndTheLookUp() {
    m_f->platform.dialLogins.insert(
        QStringLiteral("Office"),
        {DialEntryLogin::Status::Found, QStringLiteral("dialer"), QStringLiteral("s3cret")});
    ScriptWizard wizard(m_f->prompter, m_f->platform);
    wizard.show();
    auto* entry = Child<QComboBox>(wizard, "ComboBox1");
    auto* user = Child<QLineEdit>(wizard, "Edit1");
    auto* password = Child<QLineEdit>(wizard, "Edit2");
    QCOMPARE(entry->count(), 1);
    Child<QCheckBox>(wizard, "CheckBox1")->setChecked(true);
    QVERIFY(!entry->isEnabled() && !user->isEnabled() && !password->isEnabled());
    Child<QCheckBox>(wizard, "CheckBox1")->setChecked(false);
    QVERIFY(entry->isEnabled());
    QVERIFY(!Child<QLineEdit>(wizard, "Edit8")->isEnabled());
    Child<QCheckBox>(wizard, "CheckBox2")->setChecked(true);
    QVERIFY(Child<QLineEdit>(wizard, "Edit8")->isEnabled());

    auto leaveEntry = [&](const QString& text) {
      entry->setEditText(text);
      QEvent out(QEvent::FocusOut);
      QApplication::sendEvent(entry, &out);
    };
    leaveEntry(QStringLiteral("Office"));
    QCOMPARE(user->text(), QStringLiteral("dialer"));
    QCOMPARE(password->text(), QStringLiteral("s3cret"));
    leaveEntry(QStringLiteral("Unknown"));  // an error leaves the fields
    QCOMPARE(user->text(), QStringLiteral("dialer"));
    m_f->platform.hasDialService = false;
    leaveEntry(QStringLiteral("Office"));  // no service at all: what was there stays
    QCOMPARE(password->text(), QStringLiteral("s3cret"));
    m_f->platform.hasDialService = true;
    m_f->platform.dialLogins.insert(QStringLiteral("Gone"),
                                    {DialEntryLogin::Status::Missing, {}, {}});
    leaveEntry(QStringLiteral("Gone"));  // a service without that entry empties them
    QVERIFY(user->text().isEmpty() && password->text().isEmpty());

    // The host password shows plainly for an anonymous login only.
    auto* hostPassword = Child<QLineEdit>(wizard, "Edit5");
    QCOMPARE(hostPassword->text(), QStringLiteral("anonymous@example.com"));
    QEvent in(QEvent::FocusIn);
    QApplication::sendEvent(hostPassword, &in);
    QCOMPARE(hostPassword->echoMode(), QLineEdit::Normal);
    Child<QLineEdit>(wizard, "Edit4")->setText(QStringLiteral("joe"));
    QApplication::sendEvent(hostPassword, &in);
    QCOMPARE(hostPassword->echoMode(), QLineEdit::Password);
    wizard.reject();
  }

  void rememberedFieldsComeBackAndThePasswordStaysInTheKeyring() {
    {
      IniFile ini(WizardIni());
      ini.SetValue(QStringLiteral("TScriptWizard"), QStringLiteral("Edit2_Text"),
                   QStringLiteral("old-clear"));
      ini.Save();
    }
    {
      ScriptWizard wizard(m_f->prompter, m_f->platform);
      wizard.show();
      // The clear value moved to the keyring and left the file.
      QCOMPARE(Child<QLineEdit>(wizard, "Edit2")->text(), QStringLiteral("old-clear"));
      QVERIFY(!ReadBytes(WizardIni()).contains("old-clear"));
      Child<QCheckBox>(wizard, "CheckBox2")->setChecked(true);
      Child<QLineEdit>(wizard, "Edit8")->setText(QStringLiteral("proxy.example.com"));
      Child<QLineEdit>(wizard, "Edit1")->setText(QStringLiteral("dialer"));
      Child<QLineEdit>(wizard, "Edit2")->setText(QStringLiteral("n3w-secret"));
      wizard.reject();
    }
    QCOMPARE(m_f->platform.keyring.value(ScriptWizard::DialPasswordKey()),
             QStringLiteral("n3w-secret"));
    const QByteArray ini = ReadBytes(WizardIni());
    QVERIFY(ini.contains("Edit8_Text=proxy.example.com"));
    QVERIFY(ini.contains("NormPos="));
    QVERIFY(!ini.contains("n3w-secret"));
    ScriptWizard again(m_f->prompter, m_f->platform);
    again.show();
    QVERIFY(Child<QCheckBox>(again, "CheckBox2")->isChecked());
    QVERIFY(Child<QLineEdit>(again, "Edit8")->isEnabled());
    QCOMPARE(Child<QLineEdit>(again, "Edit1")->text(), QStringLiteral("dialer"));
    QCOMPARE(Child<QLineEdit>(again, "Edit2")->text(), QStringLiteral("n3w-secret"));
    again.reject();

    // Where no keyring answers, a clear value is removed and not stored anywhere.
    m_f->platform.keyringAnswers = false;
    {
      IniFile file(WizardIni());
      file.Load();
      file.SetValue(QStringLiteral("TScriptWizard"), QStringLiteral("Edit2_Text"),
                    QStringLiteral("lost-clear"));
      file.Save();
    }
    ScriptWizard third(m_f->prompter, m_f->platform);
    third.show();
    QCOMPARE(Child<QLineEdit>(third, "Edit2")->text(), QString());
    third.reject();
    QVERIFY(!ReadBytes(WizardIni()).contains("lost-clear"));
  }

  // The keyring answers later: the wizard opens and closes without waiting for it, a password that
  // has not come back yet is not overwritten, and one typed meanwhile wins.
  void aSlowKeyringHoldsNothingUpAndLosesNothing() {
    FakePlatform& platform = m_f->platform;
    const QString key = ScriptWizard::DialPasswordKey();
    platform.keyring.insert(key, QStringLiteral("kept-pass"));
    platform.keyringWaits = true;
    RunWizard([](ScriptWizard& wizard) {
      QCOMPARE(Child<QLineEdit>(wizard, "Edit2")->text(), QString());  // no answer yet
      wizard.reject();
    });
    QVERIFY(m_wizardSeen);
    QCOMPARE(platform.keyringWrites, 0);
    platform.AnswerKeyring();  // the answer reaches a wizard that is gone
    QCOMPARE(platform.keyring.value(key), QStringLiteral("kept-pass"));

    RunWizard([&platform](ScriptWizard& wizard) {
      platform.AnswerKeyring();
      QCOMPARE(Child<QLineEdit>(wizard, "Edit2")->text(), QStringLiteral("kept-pass"));
      wizard.reject();
    });
    QCOMPARE(platform.keyringWrites, 0);  // unchanged: nothing to write

    RunWizard([&platform](ScriptWizard& wizard) {
      Child<QLineEdit>(wizard, "Edit2")->setText(QStringLiteral("typed"));
      platform.AnswerKeyring();
      QCOMPARE(Child<QLineEdit>(wizard, "Edit2")->text(), QStringLiteral("typed"));
      wizard.reject();
    });
    platform.AnswerKeyring();
    QCOMPARE(platform.keyring.value(key), QStringLiteral("typed"));
    QVERIFY(m_f->prompter.messages.isEmpty());
  }

  // Without a keyring a typed password is kept nowhere, and the user is told so, once.
  void aPasswordNoKeyringKeepsIsToldOnce() {
    m_f->platform.keyringAnswers = false;
    for (const char* typed : {"first", "second"}) {
      RunWizard([typed](ScriptWizard& wizard) {
        Child<QLineEdit>(wizard, "Edit2")->setText(QLatin1String(typed));
        wizard.reject();
      });
      QVERIFY(m_wizardSeen);
    }
    QCOMPARE(m_f->MessageTexts(),
             QStringList{QStringLiteral("The dial-up password was not kept: no keyring answered."
                                        "\n\nIt is never stored in the clear, so it has to be "
                                        "typed again the next time.")});
    QVERIFY(!ReadBytes(WizardIni()).contains("first"));
  }
};

QTEST_MAIN(ScriptWizardTest)
#include "ScriptWizardTest.moc"
