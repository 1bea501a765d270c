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

}  // namespace

class KeyringTest : public QObject {
  Q_OBJECT

 private slots:
  void secretsAreStoredReadAndRemoved() {
    QTemporaryDir dir;
    TestPlatform platform(dir.path());
    const QString key =
        QStringLiteral("vx-test/") + QString::number(QCoreApplication::applicationPid());
    QVERIFY(platform.WriteSecret(key, QStringLiteral("t0p-secret")));
    QCOMPARE(platform.ReadSecret(key), std::optional<QString>(QStringLiteral("t0p-secret")));
    QVERIFY(platform.WriteSecret(key, QString()));
    QCOMPARE(platform.ReadSecret(key), std::nullopt);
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
      QCOMPARE(again.findChild<QLineEdit*>(QStringLiteral("Edit2"))->text(),
               QStringLiteral("d1al-pass"));
      again.findChild<QLineEdit*>(QStringLiteral("Edit2"))->clear();
      again.reject();
    }
    QCOMPARE(platform.ReadSecret(ScriptWizard::DialPasswordKey()), std::nullopt);
  }
};

QTEST_MAIN(KeyringTest)
#include "KeyringTest.moc"
