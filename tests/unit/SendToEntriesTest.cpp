#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "integration/SendToEntries.h"
#include "platform/PlatformError.h"
#include "tests/support/TestFiles.h"

namespace {

SendToEntry Entry(const QString& description, const QString& script) {
  return {description, SendToComment(description, script),
          QStringLiteral("/opt/vx/") + SendToFileStem(description) + QStringLiteral(".exe"),
          QStringLiteral("/opt/vx/Scripts")};
}

// desktop-file-validate's verdict on a file: empty when it accepts it.
QString ValidatorComplaints(const QString& path) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  if (tool.isEmpty()) return QStringLiteral("desktop-file-validate is not installed");
  QProcess validate;
  validate.start(tool, {path});
  validate.waitForFinished();
  const QString out = QString::fromLocal8Bit(validate.readAll());
  return validate.exitCode() == 0 && !out.contains(QLatin1String("error")) ? QString() : out;
}

}  // namespace

TEST(SendToEntries, TheOwnerIsTheBracketedPathInAnyCase) {
  const QString comment = SendToComment(QStringLiteral("Docs"), QStringLiteral("\"/s/Up.ftp\""));
  EXPECT_EQ(comment, QStringLiteral("Docs [/s/Up.ftp]"));
  const struct {
    const char* script;
    bool owns;
  } cases[] = {
      {"/s/Up.ftp", true}, {"/S/UP.FTP", true},   {"  \"/s/up.ftp\" ", true},
      {"/s/Up.ft", false}, {"/s/Up.ftp2", false}, {"/x/s/Up.ftp", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BelongsToScript(comment, QString::fromUtf8(c.script)), c.owns) << c.script;
  }
  // The whole comment is compared, however long.
  const QString longPath =
      QStringLiteral("/s/") + QString(400, QLatin1Char('x')) + QStringLiteral(".ftp");
  EXPECT_TRUE(BelongsToScript(SendToComment(QString(300, QLatin1Char('d')), longPath), longPath));
}

TEST(SendToEntries, WritesAnEntryAndMirrorsThatReadBackAndValidate) {
  QTemporaryDir home;
  const SendToFolders folders = SendToFoldersIn(home.path());
  const QString script = QStringLiteral("/s/it's \"a\" $x.ftp");
  const SendToEntry entry = Entry(QStringLiteral("My docs; 100%"), script);
  WriteSendToEntry(folders, entry);

  // The files take a name without "%" and ";"; Name and Comment keep the description.
  const QString stem = QStringLiteral("My docs_ 100_");
  EXPECT_EQ(SendToFileStem(entry.description), stem);
  const QString entryFile = QDir(folders.entries).filePath(stem + QStringLiteral(".desktop"));
  const QString thunar =
      QDir(folders.thunar)
          .filePath(QStringLiteral("Quaylink-") + stem + QStringLiteral(".desktop"));
  const QString kde =
      QDir(folders.kde).filePath(QStringLiteral("Quaylink-") + stem + QStringLiteral(".desktop"));
  const QString nautilus = QDir(folders.nautilus).filePath(stem);
  EXPECT_EQ(ValidatorComplaints(entryFile).toStdString(), "");
  EXPECT_EQ(ValidatorComplaints(thunar).toStdString(), "");
  const QString text = QString::fromUtf8(ReadBytes(entryFile));
  const QString thunarText = QString::fromUtf8(ReadBytes(thunar));
  for (const char* line : {"Terminal=false\n", "Name=My docs; 100%\n", "Path=/opt/vx/Scripts\n",
                           "Exec=\"/opt/vx/My docs_ 100_.exe\" %F\n"}) {
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(thunarText.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
  }
  // The entry is no application of the menus and claims no type; Thunar's mirror, without a
  // type, is offered for every file.
  EXPECT_TRUE(text.contains(QLatin1String("NoDisplay=true\n")));
  EXPECT_FALSE(text.contains(QLatin1String("MimeType")));
  EXPECT_FALSE(thunarText.contains(QLatin1String("MimeType")));
  EXPECT_FALSE(thunarText.contains(QLatin1String("NoDisplay")));
  const QString service = QString::fromUtf8(ReadBytes(kde));
  EXPECT_TRUE(service.contains(QLatin1String("Type=Service\n")));
  EXPECT_TRUE(service.contains(QLatin1String("Exec=\"/opt/vx/My docs_ 100_.exe\" %F\n")));
  EXPECT_EQ(ReadBytes(nautilus),
            QByteArray("#!/bin/sh\nexec '/opt/vx/My docs_ 100_.exe' \"$@\"\n"));
  EXPECT_TRUE(QFileInfo(kde).isExecutable());
  EXPECT_TRUE(QFileInfo(nautilus).isExecutable());

  EXPECT_EQ(SendToEntryFiles(folders), QStringList{stem + QStringLiteral(".desktop")});
  const std::optional<SendToEntry> back = ReadSendToEntry(folders, SendToEntryFiles(folders)[0]);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->description, entry.description);
  EXPECT_EQ(back->comment, entry.comment);
  EXPECT_EQ(back->launcher, entry.launcher);
  EXPECT_EQ(back->workingFolder, entry.workingFolder);
  EXPECT_TRUE(BelongsToScript(back->comment, script));

  EXPECT_TRUE(DeleteSendToEntry(folders, stem + QStringLiteral(".desktop")));
  for (const QString& file : {entryFile, thunar, kde, nautilus}) {
    EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
  }
}

TEST(SendToEntries, DescriptionsNameFilesEveryDesktopReads) {
  const struct {
    const char* description;
    const char* stem;
  } cases[] = {
      {"Up to the server", "Up to the server"},
      {"50% off", "50_ off"},
      {"a\"b'c`d$e", "a_b_c_d_e"},
      {".hidden", "_.hidden"},
      {"-rf", "_-rf"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 _"},
      {"x/y\\z", "x_y_z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SendToFileStem(QString::fromUtf8(c.description)), QString::fromUtf8(c.stem))
        << c.description;
  }
  EXPECT_TRUE(SendToDescriptionProblem(QStringLiteral("ok")).isEmpty());
  for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
    EXPECT_TRUE(SendToDescriptionProblem(bad).contains(QLatin1String("cannot name a menu item")));
  }
  EXPECT_TRUE(SendToDescriptionProblem(QString(kLongestSendToStem, QLatin1Char('d'))).isEmpty());
  // Bytes count, not characters: a long name of two-byte letters is refused sooner.
  EXPECT_TRUE(SendToDescriptionProblem(QString(kLongestSendToStem / 2 + 1, QChar(0xe9)))
                  .contains(QLatin1String("too long")));
}

TEST(SendToEntries, TheNautilusScriptKeepsAQuoteInThePath) {
  QTemporaryDir home;
  const SendToFolders folders = SendToFoldersIn(home.path());
  SendToEntry entry = Entry(QStringLiteral("q"), QStringLiteral("/s/a.ftp"));
  entry.launcher = home.filePath(QStringLiteral("it's $(touch pwned).exe"));
  WriteSendToEntry(folders, entry);
  // The shell reads the script's quoting back to the path itself.
  QProcess shell;
  shell.start(QStringLiteral("/bin/sh"),
              {QStringLiteral("-c"),
               QStringLiteral("sed 's/^exec /printf %s /; s/ \"\\$@\"$//' \"$0\" | sh"),
               QDir(folders.nautilus).filePath(QStringLiteral("q"))});
  shell.waitForFinished();
  EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), entry.launcher);
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST(SendToEntries, OnlyEntryFilesAreListedAndOddFilesAreNoEntries) {
  QTemporaryDir home;
  const SendToFolders folders = SendToFoldersIn(home.path());
  QDir().mkpath(folders.entries);
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("b.DESKTOP")),
             "[Desktop Entry]\nComment=b [/s/b.ftp]\nExec=/b.exe %F\n");
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("a.desktop")), "no group\n");
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("c.txt")), "[Desktop Entry]\n");
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("d.desktop")),
             "[Desktop Entry]\nExec=\"/open quote %F\n");
  QDir(folders.entries).mkdir(QStringLiteral("e.desktop"));
  EXPECT_EQ(SendToEntryFiles(folders),
            (QStringList{QStringLiteral("a.desktop"), QStringLiteral("b.DESKTOP"),
                         QStringLiteral("d.desktop")}));
  EXPECT_FALSE(ReadSendToEntry(folders, QStringLiteral("a.desktop")));
  EXPECT_FALSE(ReadSendToEntry(folders, QStringLiteral("d.desktop")));
  EXPECT_FALSE(ReadSendToEntry(folders, QStringLiteral("e.desktop")));
  const std::optional<SendToEntry> b = ReadSendToEntry(folders, QStringLiteral("b.DESKTOP"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->description, QStringLiteral("b"));
  EXPECT_EQ(b->launcher, QStringLiteral("/b.exe"));
}

TEST(SendToEntries, AFolderThatCannotBeMadeIsNamed) {
  QTemporaryDir home;
  WriteBytes(home.filePath(QStringLiteral("applications")), "a file where a folder belongs");
  const SendToFolders folders = SendToFoldersIn(home.path());
  try {
    WriteSendToEntry(folders, Entry(QStringLiteral("x"), QStringLiteral("/s/x.ftp")));
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_TRUE(e.Message().contains(folders.entries)) << e.what();
  }
}
