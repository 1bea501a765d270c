#include <QFileInfo>
#include <QTest>

#include "app/SubsystemCommands.h"
#include "integration/FileTypeRegistration.h"
#include "tests/support/MainWindowFixture.h"

// Tools > Register the .ftp file type with the desktop, and the registration it makes.
class FileTypeCommandTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindowFixture> m_f;

  void Run() { m_f->Action(TriggerName::kRegisterFileTypeItem).trigger(); }

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    QVERIFY(QFile::copy(QStringLiteral(VX_PROGRAM_FOLDER "/vornex-ftp-script.svg"),
                        m_f->platform.programFolder + QStringLiteral("vornex-ftp-script.svg")));
    m_f->Open([this](MainWindow& w) { AddSubsystemCommands(w, m_f->prompter, m_f->platform); });
  }

  void cleanup() { m_f.reset(); }

  void noWritesNothingAndYesRegistersTheRunner() {
    QCOMPARE(m_f->Action(TriggerName::kRegisterFileTypeItem).text(),
             QStringLiteral("&Register the .ftp file type with the desktop..."));
    Run();
    QCOMPARE(m_f->prompter.messages.size(), 1);
    QVERIFY(m_f->prompter.messages[0].text.startsWith(
        QLatin1String("  This option will make Quaylink the default application\nfor servicing "
                      ".FTP script files. \n")));
    QVERIFY(m_f->prompter.messages[0].text.endsWith(QLatin1String("\n\nDo you want to continue?")));
    QCOMPARE(m_f->prompter.messages[0].buttons, MessageButtons::YesNo);
    QVERIFY(m_f->platform.fileTypes.isEmpty());
    QVERIFY(!QFileInfo::exists(m_f->platform.dataHome));

    m_f->prompter.answers = {MessageAnswer::Yes};
    Run();
    QCOMPARE(m_f->prompter.messages.size(), 2);  // nothing shown on success
    QCOMPARE(m_f->platform.fileTypes.size(), 1);
    const FileTypeRegistration& type = m_f->platform.fileTypes[0];
    const QString runner = m_f->platform.programFolder + QStringLiteral("Vxexec.exe");
    QCOMPARE(type.extension, QStringLiteral(".ftp"));
    QCOMPARE(type.typeName, QStringLiteral("FTP scripts"));
    QCOMPARE(type.description, QStringLiteral("Brantive's FTP Script-vornex"));
    QCOMPARE(type.iconFile, m_f->platform.programFolder + QStringLiteral("vornex-ftp-script.svg"));
    // The opener ends the run it starts in a notification.
    QCOMPARE(type.openCommand,
             (QStringList{runner, QStringLiteral("--notify"), QStringLiteral("%1")}));
    QCOMPARE(type.parentType, QStringLiteral("text/plain"));
    QCOMPARE(type.editCommand, (QStringList{m_f->platform.ProgramFile(), QStringLiteral("%1")}));
    QVERIFY(type.openerName.startsWith(QLatin1String("Vornex")));
    for (const char* entry : {"vornex-ftp-scripts.desktop", "vornex-ftp-scripts-edit.desktop"}) {
      QVERIFY2(QFileInfo::exists(m_f->platform.dataHome + QStringLiteral("/applications/") +
                                 QLatin1String(entry)),
               entry);
    }

    // Unregister asks, and No keeps the registration.
    m_f->prompter.answers = {MessageAnswer::No};
    m_f->Action(TriggerName::kUnregisterFileTypeItem).trigger();
    QCOMPARE(m_f->prompter.messages.size(), 3);
    QCOMPARE(m_f->prompter.messages[2].buttons, MessageButtons::YesNo);
    QVERIFY(QFileInfo::exists(m_f->platform.dataHome +
                              QStringLiteral("/applications/vornex-ftp-scripts.desktop")));
    m_f->prompter.answers = {MessageAnswer::Yes};
    m_f->Action(TriggerName::kUnregisterFileTypeItem).trigger();
    for (const char* file :
         {"/applications/vornex-ftp-scripts.desktop",
          "/applications/vornex-ftp-scripts-edit.desktop", "/mime/packages/vornex-ftp-scripts.xml",
          "/icons/hicolor/scalable/mimetypes/vornex-ftp-script.svg"}) {
      QVERIFY2(!QFileInfo::exists(m_f->platform.dataHome + QLatin1String(file)), file);
    }
  }

  void aFileThatCannotBeReadOrWrittenIsNamedInAnErrorBox() {
    QVERIFY(QFile::remove(m_f->platform.programFolder + QStringLiteral("vornex-ftp-script.svg")));
    m_f->prompter.answers = {MessageAnswer::Yes};
    Run();
    QCOMPARE(m_f->prompter.messages.size(), 2);
    QCOMPARE(m_f->prompter.messages[1].icon, MessageIcon::Error);
    QVERIFY2(m_f->prompter.messages[1].text.contains(QLatin1String("vornex-ftp-script.svg")),
             qPrintable(m_f->prompter.messages[1].text));
  }

  void theExtensionLosesItsDotsAndEmptyValuesWriteNothingOrNoIcon() {
    const struct {
      const char* extension;
      const char* icon;
      const char* command;
      bool written;
    } cases[] = {
        {"..ftp", "", "\"r\"", true},
        {"ftp", "", "\"/a b/r\" -x", true},
        {"...", "", "\"r\"", false},
        {"ftp", "", "", false},
    };
    for (const auto& c : cases) {
      m_f->platform.fileTypes.clear();
      RegisterFileType(m_f->platform, QLatin1String(c.extension), QStringLiteral("T"),
                       QStringLiteral("D"), QLatin1String(c.icon), QLatin1String(c.command));
      QCOMPARE(m_f->platform.fileTypes.size(), c.written ? 1 : 0);
      if (!c.written) continue;
      QCOMPARE(m_f->platform.fileTypes[0].extension, QStringLiteral(".ftp"));
      QCOMPARE(m_f->platform.fileTypes[0].iconFile, QString());
      // The command line's words are the program and its arguments, and the file follows them.
      QStringList words = QLatin1String(c.command).startsWith(QLatin1String("\"r"))
                              ? QStringList{QStringLiteral("r")}
                              : QStringList{QStringLiteral("/a b/r"), QStringLiteral("-x")};
      QCOMPARE(m_f->platform.fileTypes[0].openCommand, words << QStringLiteral("%1"));
    }
    QVERIFY(!QFileInfo::exists(m_f->platform.dataHome + QStringLiteral("/icons")));
  }
};

QTEST_MAIN(FileTypeCommandTest)
#include "FileTypeCommandTest.moc"
