#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "integration/SendToEntries.h"
#include "platform/DesktopEntry.h"
#include "platform/PlatformError.h"
#include "tests/support/TestFiles.h"

namespace {

SendToEntry Entry(const QString& description, const QString& script) {
  return {description, SendToComment(description, script),
          QStringLiteral("/opt/vx/") + SendToFileStem(description) + QStringLiteral(".exe"),
          QStringLiteral("/opt/vx/Scripts"), SendToScriptKey(script)};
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

// The owner is the recorded script, compared exactly; an entry of the older version, without
// the record, belongs to the script its comment names after its description, exactly.
TEST(SendToEntries, TheOwnerIsTheRecordedScriptExactly) {
  QTemporaryDir home;
  const SendToFolders folders = SendToFoldersIn(home.path());
  WriteSendToEntry(folders,
                   Entry(QStringLiteral("Mine [/s/other.ftp]"), QStringLiteral("/s/mine.ftp")));
  WriteSendToEntry(folders, Entry(QStringLiteral("Up"), QStringLiteral("\"/s/Report.ftp\"")));
  QDir().mkpath(folders.entries);
  // As the older version wrote them: no X-Vornex-Script.
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("old.desktop")),
             "[Desktop Entry]\nName=old\nComment=old [/s/Old.ftp]\nExec=/o.exe %F\n");
  WriteBytes(QDir(folders.entries).filePath(QStringLiteral("spoof.desktop")),
             "[Desktop Entry]\nName=Mine [/s/x.ftp]\nComment=Mine [/s/x.ftp] [/s/y.ftp]\n"
             "Exec=/o.exe %F\n");
  auto owner = [&folders](const char* fileName, const char* script) {
    const std::optional<SendToEntry> entry = ReadSendToEntry(folders, QLatin1String(fileName));
    return entry && BelongsToScript(*entry, QString::fromUtf8(script));
  };
  const struct {
    const char* file;
    const char* script;
    bool owns;
  } cases[] = {
      {"Mine __s_other.ftp_.desktop", "/s/mine.ftp", true},
      {"Mine __s_other.ftp_.desktop", "/s/other.ftp", false},
      {"Mine __s_other.ftp_.desktop", "/S/MINE.FTP", false},
      {"Up.desktop", "/s/Report.ftp", true},
      {"Up.desktop", " \"/s/Report.ftp\" ", true},  // blanks and quotes around it go
      {"Up.desktop", "/s/report.ftp", false},
      {"Up.desktop", "/s/Report.ft", false},
      {"Up.desktop", "/x/s/Report.ftp", false},
      {"old.desktop", "/s/Old.ftp", true},
      {"old.desktop", "/s/old.ftp", false},
      {"old.desktop", "/s/Old.ft", false},
      {"spoof.desktop", "/s/y.ftp", true},
      {"spoof.desktop", "/s/x.ftp", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(owner(c.file, c.script), c.owns) << c.file << " " << c.script;
  // The record is a key of its own; Comment stays the description and the bracketed path.
  const QString text =
      QString::fromUtf8(ReadBytes(QDir(folders.entries).filePath(QStringLiteral("Up.desktop"))));
  EXPECT_TRUE(text.contains(QLatin1String("\nComment=Up [/s/Report.ftp]\n"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("\nX-Vornex-Script=/s/Report.ftp\n")))
      << text.toStdString();
}

// Text that turns the direction of what follows it is dropped from the menu's name, so that a
// name cannot show as another; the comment keeps the description as it is.
TEST(SendToEntries, DirectionControlsAreDroppedFromTheName) {
  const QString description =
      QStringLiteral("Send \u202eexe.ftp\u202c \u2066x\u2069\u200e\u200f\u061c!");
  const SendToEntry entry = Entry(description, QStringLiteral("/s/a.ftp"));
  for (const QString& text :
       {SendToDesktopEntryText(entry), SendToThunarText(entry), SendToServiceMenuText(entry)}) {
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Send exe.ftp x!\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nComment=") + description +
                              QStringLiteral(" [/s/a.ftp]\n")));
  }
}

// Every Exec line of the entry and its mirrors, for launchers in folders a user or an attacker
// may name, reads back as exactly the launcher and the files; what no line can hold is refused
// before a file is written.
TEST(SendToEntries, ExecLinesReadBackAsTheLauncherOrAreRefused) {
  const struct {
    const char* folder;
    const char* exec;  // the Exec value as the file holds it; empty: refused
  } cases[] = {
      {"/opt/vx", "/opt/vx/l.exe %F"},
      {"/opt/my vx", "\"/opt/my vx/l.exe\" %F"},
      {"/opt/q\"x", "\"/opt/q\\\\\"x/l.exe\" %F"},
      {"/opt/s'x", "\"/opt/s'x/l.exe\" %F"},
      {"/opt/d$x", "\"/opt/d\\\\$x/l.exe\" %F"},
      {"/opt/$HOME", "\"/opt/\\\\$HOME/l.exe\" %F"},
      {"/opt/b`id`", "\"/opt/b\\\\`id\\\\`/l.exe\" %F"},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash/l.exe\" %F"},
      {"/opt/[1]", "\"/opt/[1]/l.exe\" %F"},
      {"/opt/a*?{b}!", "\"/opt/a*?{b}!/l.exe\" %F"},
      {"/opt/caf\xc3\xa9", "/opt/caf\xc3\xa9/l.exe %F"},
      {"/opt/\xe2\x80\xae", "\"/opt/\xe2\x80\xae/l.exe\" %F"},
      {"/opt/cr\rlf\n", ""},
      {"/opt/cr\r", ""},
      {"/opt/lf\n", ""},
      {"/opt/tab\t", ""},
      {"/opt/lat\xef\xbf\xbd", ""},  // where a byte was not UTF-8
      {"/opt/a=b", ""},
      {"/opt/50%", ""},  // GLib looks the program up before it reads "%%"
      {"/opt/%F", ""},
  };
  for (const auto& c : cases) {
    SendToEntry entry = Entry(QStringLiteral("d"), QStringLiteral("/s/a.ftp"));
    entry.launcher = QString::fromUtf8(c.folder) + QStringLiteral("/l.exe");
    if (!*c.exec) {
      EXPECT_FALSE(SendToLauncherProblem(entry.launcher).isEmpty()) << c.folder;
      EXPECT_THROW(SendToDesktopEntryText(entry), PlatformError) << c.folder;
      QTemporaryDir home;
      const SendToFolders folders = SendToFoldersIn(home.path());
      EXPECT_THROW(WriteSendToEntry(folders, entry), PlatformError) << c.folder;
      EXPECT_FALSE(QFileInfo::exists(folders.entries)) << c.folder;
      EXPECT_FALSE(QFileInfo::exists(folders.thunar)) << c.folder;
      continue;
    }
    EXPECT_TRUE(SendToLauncherProblem(entry.launcher).isEmpty()) << c.folder;
    const QString exec = QStringLiteral("\nExec=") + QString::fromUtf8(c.exec) + QLatin1Char('\n');
    for (const QString& text :
         {SendToDesktopEntryText(entry), SendToThunarText(entry), SendToServiceMenuText(entry)}) {
      EXPECT_TRUE(text.contains(exec)) << c.folder << "\n" << text.toStdString();
      const qsizetype at = text.indexOf(QLatin1String("\nExec=")) + 6;
      const QString value = text.mid(at, text.indexOf(QLatin1Char('\n'), at) - at);
      EXPECT_EQ(SplitExecLine(UnescapeDesktopValue(value)),
                std::optional<QStringList>({entry.launcher, QStringLiteral("%F")}))
          << c.folder;
    }
  }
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
  for (const char* line :
       {"Terminal=false\n", "Name=My docs; 100%\n", "Path=/opt/vx/Scripts\n",
        "Exec=\"/opt/vx/My docs_ 100_.exe\" %F\n", "TryExec=/opt/vx/My docs_ 100_.exe\n"}) {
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
  EXPECT_TRUE(service.contains(QLatin1String("TryExec=/opt/vx/My docs_ 100_.exe\n")));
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
  EXPECT_EQ(back->script, std::optional<QString>(script));
  EXPECT_TRUE(BelongsToScript(*back, script));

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
