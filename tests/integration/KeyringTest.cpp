// The dial-up password in a real keyring: run under its own D-Bus session with an unlocked
// gnome-keyring (see CMakeLists.txt).
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "generate/ScriptWizard.h"
#include "platform/LinuxPlatform.h"
#include "platform/SettingsFiles.h"
#include "tests/support/FakePrompter.h"
#include "tests/support/TestFiles.h"

namespace {

// The machine's platform, with the settings in a folder of the test's own.
class TestPlatform : public LinuxPlatform {
 public:
  explicit TestPlatform(QString settings) : m_settings(std::move(settings)) {}
  QString SettingsFolder() const override { return m_settings; }

 private:
  QString m_settings;
};

// Waits for a keyring call's answer, which never comes before the call returns.
std::optional<QString> Read(Platform& platform, const QString& key) {
  bool answered = false;
  std::optional<QString> secret;
  platform.ReadSecret(key, [&](std::optional<QString> s) {
    answered = true;
    secret = std::move(s);
  });
  if (answered) qFatal("the keyring answered before the call returned");
  if (!QTest::qWaitFor([&] { return answered; }, 30000)) qFatal("the keyring never answered");
  return secret;
}

bool Write(Platform& platform, const QString& key, const QString& secret) {
  std::optional<bool> kept;
  platform.WriteSecret(key, secret, [&](bool k) { kept = k; });
  if (kept) qFatal("the keyring answered before the call returned");
  if (!QTest::qWaitFor([&] { return kept.has_value(); }, 30000)) qFatal("no answer");
  return *kept;
}

}  // namespace

class KeyringTest : public QObject {
  Q_OBJECT

 private slots:
  void secretsAreStoredReadAndRemoved() {
    QTemporaryDir dir;
    TestPlatform platform(dir.path());
    const QString key =
        QStringLiteral("vx-test/") + QString::number(QCoreApplication::applicationPid());
    QVERIFY(Write(platform, key, QStringLiteral("t0p-secret")));
    QCOMPARE(Read(platform, key), std::optional<QString>(QStringLiteral("t0p-secret")));
    QVERIFY(Write(platform, key, QString()));
    QCOMPARE(Read(platform, key), std::nullopt);
    QVERIFY(Write(platform, key, QString()));  // removing what is not there is no failure
    // Calls are carried out in order: a read started after a write, before it ended, sees it.
    platform.WriteSecret(key, QStringLiteral("s3cond"));
    QCOMPARE(Read(platform, key), std::optional<QString>(QStringLiteral("s3cond")));
    QVERIFY(Write(platform, key, QString()));
  }

  void theWizardKeepsTheDialPasswordInTheKeyringOnly() {
    QTemporaryDir dir;
    TestPlatform platform(dir.path());
    FakePrompter prompter;
    const QString ini = WizardSettingsPath(dir.path(), platform.ProgramFile());
    {
      ScriptWizard wizard(prompter, platform);
      wizard.show();
      wizard.findChild<QLineEdit*>(QStringLiteral("Edit2"))->setText(QStringLiteral("d1al-pass"));
      wizard.reject();
    }
    QVERIFY(QFile::exists(ini));
    QVERIFY(!ReadBytes(ini).contains("d1al-pass"));
    {
      ScriptWizard again(prompter, platform);
      again.show();
      QTRY_COMPARE(again.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(),
                   QStringLiteral("d1al-pass"));
      again.findChild<QLineEdit*>(QStringLiteral("Edit2"))->clear();
      again.reject();
    }
    QCOMPARE(Read(platform, ScriptWizard::DialPasswordKey()), std::nullopt);
    QVERIFY(prompter.messages.isEmpty());
  }
};

QTEST_MAIN(KeyringTest)
#include "KeyringTest.moc"
