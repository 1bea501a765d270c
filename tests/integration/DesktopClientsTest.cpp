// The desktop entries the editor writes, as the desktop's own clients read them: GLib's `gio
// launch` and `gio open`, and xdg-open on a desktop it does not know, which reads an entry with
// a shell of its own. The programs lie in folders named as a user or an attacker may name them;
// each stand-in program records that it was the one started, and its arguments.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "integration/SendToEntries.h"
#include "platform/DesktopEntry.h"
#include "platform/DesktopFileTypes.h"
#include "platform/PlatformError.h"
#include "tests/support/TestFiles.h"

namespace {

// Folder names that quoting, globbing, variables and field codes would each get wrong.
const char* const kHostileFolders[] = {
    "with blank",
    "a \"quote\"",
    "it's",
    "[1]",
    "$HOME",
    "back`id`tick",
    "50% %f",
    "a*b?{c}!",
    "back\\slash",
    "cr\r\nlf",
    "\xe2\x80\xae"
    "rtl",
    "caf\xc3\xa9",
};

QString Tool(const char* name) { return QStandardPaths::findExecutable(QLatin1String(name)); }

// A stand-in program: writes its tag and its arguments, a line each, to $VX_ARGV_FILE.
void WriteRecorder(const QString& path, const QByteArray& tag) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  WriteBytes(path, "#!/bin/sh\nprintf '%s\\n' '" + tag + "' \"$@\" > \"$VX_ARGV_FILE\"\n");
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

class Desktop {
 public:
  Desktop() {
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    m_env.insert(QStringLiteral("VX_ARGV_FILE"), ArgvFile());
    // A desktop xdg-open does not know: it reads the entry itself.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER", "XDG_SESSION_DESKTOP"}) {
      m_env.remove(QLatin1String(name));
    }
    m_env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":79"));
  }
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  QString DataHome() const { return m_dir.filePath(QStringLiteral("data")); }
  QString ConfigHome() const { return m_dir.filePath(QStringLiteral("config")); }
  QString ArgvFile() const { return m_dir.filePath(QStringLiteral("argv")); }

  // Runs a client and returns what the started program recorded (waiting for it, since gio
  // returns once it has started the program); empty when nothing was started.
  QByteArray Started(const QString& program, const QStringList& arguments) const {
    QFile::remove(ArgvFile());
    QProcess client;
    client.setProcessEnvironment(m_env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(program, arguments);
    client.waitForFinished(30000);
    m_said = QString::fromUtf8(client.readAll());
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20)) {
      const QByteArray recorded = ReadBytes(ArgvFile());
      if (recorded.endsWith('\n')) {
        QThread::msleep(50);  // the stand-in writes its lines at once; let it finish
        return ReadBytes(ArgvFile());
      }
      if (client.state() == QProcess::NotRunning && client.exitCode() != 0 &&
          deadline.remainingTime() < 8000) {
        break;
      }
    }
    return {};
  }
  const QString& Said() const { return m_said; }
  // Whether a client refuses at once and starts nothing (gio launch of an entry it hides).
  bool Refused(const QString& program, const QStringList& arguments) const {
    QFile::remove(ArgvFile());
    QProcess client;
    client.setProcessEnvironment(m_env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(program, arguments);
    client.waitForFinished(30000);
    m_said = QString::fromUtf8(client.readAll());
    return client.exitCode() != 0 && !QFileInfo::exists(ArgvFile());
  }

 private:
  QTemporaryDir m_dir;
  QProcessEnvironment m_env;
  mutable QString m_said;
};

QByteArray Lines(const QStringList& lines) {
  QByteArray out;
  for (const QString& line : lines) out += QFile::encodeName(line) + '\n';
  return out;
}

// The value of a key in the first group of a desktop entry that has it, unescaped.
QString KeyOf(const QString& file, const char* key) {
  const QString text = QString::fromUtf8(ReadBytes(file));
  const QString start = QLatin1Char('\n') + QLatin1String(key) + QLatin1Char('=');
  const qsizetype at = text.indexOf(start);
  if (at < 0) return {};
  const qsizetype from = at + start.size();
  return UnescapeDesktopValue(text.mid(from, text.indexOf(QLatin1Char('\n'), from) - from));
}

// desktop-file-validate's complaints about an entry; empty when it has none (or is missing).
QString Complaints(const QString& file) {
  const QString tool = Tool("desktop-file-validate");
  if (tool.isEmpty()) return {};
  QProcess validate;
  validate.setProcessChannelMode(QProcess::MergedChannels);
  validate.start(tool, {file});
  validate.waitForFinished(30000);
  const QString said = QString::fromUtf8(validate.readAll());
  return validate.exitCode() == 0 && !said.contains(QLatin1String("error")) ? QString() : said;
}

}  // namespace

TEST(DesktopClients, FileTypeOpenersRunExactlyTheRunnerWithExactlyTheFile) {
  const QString gio = Tool("gio");
  const QString xdgOpen = Tool("xdg-open");
  if (gio.isEmpty() || xdgOpen.isEmpty() || Tool("update-mime-database").isEmpty()) {
    GTEST_SKIP() << "gio, xdg-open or update-mime-database is missing";
  }
  for (const char* name : kHostileFolders) {
    SCOPED_TRACE(name);
    const Desktop desktop;
    const QString program = desktop.Path(QString::fromUtf8(name)) + QLatin1Char('/');
    WriteRecorder(program + QStringLiteral("Vxexec.exe"), "the runner");
    WriteRecorder(program + QStringLiteral("Vornex"), "the editor");
    // What a glob of the folder's name would find instead.
    WriteRecorder(desktop.Path(QStringLiteral("1/Vxexec.exe")), "a neighbour");
    FileTypeRegistration type{
        QStringLiteral(".ftp"),
        QStringLiteral("FTP scripts"),
        QStringLiteral("Scripts"),
        QString(),
        {program + QStringLiteral("Vxexec.exe"), FileTypeRegistration::kOpenedFile}};
    type.editCommand = {program + QStringLiteral("Vornex"), FileTypeRegistration::kOpenedFile};
    type.parentType = QStringLiteral("text/plain");
    DesktopFileTypes(desktop.DataHome(), desktop.ConfigHome()).Register(type);

    const QString opener = desktop.DataHome() + QStringLiteral("/applications/") +
                           DesktopFileTypes::DesktopFileName(type.typeName);
    const QString editor = desktop.DataHome() + QStringLiteral("/applications/") +
                           DesktopFileTypes::EditorDesktopFileName(type.typeName);
    // The Exec line reads back as one program and the file; the program is the runner itself
    // or a link to it.
    EXPECT_EQ(Complaints(opener).toStdString(), "");
    EXPECT_EQ(Complaints(editor).toStdString(), "");
    const std::optional<QStringList> exec = SplitExecLine(KeyOf(opener, "Exec"));
    ASSERT_TRUE(exec);
    ASSERT_EQ(exec->size(), 2);
    EXPECT_EQ(exec->at(1), QStringLiteral("%f"));
    EXPECT_EQ(QFileInfo(exec->at(0)).canonicalFilePath(),
              QFileInfo(program + QStringLiteral("Vxexec.exe")).canonicalFilePath());

    const QString job = desktop.Path(QStringLiteral("it's [a] $HOME \"job\".ftp"));
    WriteBytes(job, "connect\r\n");
    const QByteArray runner = Lines({QStringLiteral("the runner"), job});
    EXPECT_EQ(desktop.Started(gio, {QStringLiteral("launch"), opener, job}), runner)
        << desktop.Said().toStdString();
    EXPECT_EQ(desktop.Started(gio, {QStringLiteral("open"), job}), runner)
        << desktop.Said().toStdString();
    EXPECT_EQ(desktop.Started(xdgOpen, {job}), runner) << desktop.Said().toStdString();
    EXPECT_EQ(desktop.Started(gio, {QStringLiteral("launch"), editor, job}),
              Lines({QStringLiteral("the editor"), job}))
        << desktop.Said().toStdString();

    // TryExec names what Exec starts; once the runner is gone (a package purged) GLib hides
    // the opener, and opening a script offers the editor instead of a program that fails.
    EXPECT_EQ(KeyOf(opener, "TryExec"), exec->at(0));
    ASSERT_TRUE(QFile::remove(program + QStringLiteral("Vxexec.exe")));
    EXPECT_TRUE(desktop.Refused(gio, {QStringLiteral("launch"), opener, job}))
        << desktop.Said().toStdString();
    EXPECT_EQ(desktop.Started(gio, {QStringLiteral("open"), job}),
              Lines({QStringLiteral("the editor"), job}))
        << desktop.Said().toStdString();
  }
}

// A folder whose name is not UTF-8 cannot be named by an entry, nor by a link (Qt has lost its
// bytes): the registration is refused before anything is written.
TEST(DesktopClients, AProgramFolderThatIsNotUtf8IsRefused) {
  const Desktop desktop;
  const QByteArray folder = QFile::encodeName(desktop.Path(QString())) + "/lat\xe9n";
  ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
  const QString program = QFile::decodeName(folder) + QStringLiteral("/Vxexec.exe");
  const FileTypeRegistration type{QStringLiteral(".ftp"),
                                  QStringLiteral("FTP scripts"),
                                  QStringLiteral("Scripts"),
                                  QString(),
                                  {program, FileTypeRegistration::kOpenedFile}};
  try {
    DesktopFileTypes(desktop.DataHome(), desktop.ConfigHome()).Register(type);
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("not UTF-8"))) << e.what();
  }
  EXPECT_FALSE(QFileInfo::exists(desktop.DataHome()));
  EXPECT_FALSE(QFileInfo::exists(desktop.ConfigHome()));
  // The same holds for a Send-To launcher there.
  EXPECT_FALSE(SendToLauncherProblem(program).isEmpty());
}

TEST(DesktopClients, SendToEntriesRunExactlyTheLauncherWithExactlyTheFiles) {
  const QString gio = Tool("gio");
  if (gio.isEmpty()) GTEST_SKIP() << "gio is missing";
  for (const char* name : kHostileFolders) {
    SCOPED_TRACE(name);
    const Desktop desktop;
    const QString launcher = desktop.Path(QString::fromUtf8(name)) + QStringLiteral("/d.exe");
    const SendToEntry entry{QStringLiteral("d"), SendToComment(QStringLiteral("d"), "/s/a.ftp"),
                            launcher, desktop.Path(QString()), QStringLiteral("/s/a.ftp")};
    if (!SendToLauncherProblem(launcher).isEmpty()) {
      // Only what no Exec line can hold, or GLib cannot find, is refused (the editor then makes
      // the launcher in the user's own folder).
      EXPECT_TRUE(QString::fromUtf8(name).contains(QLatin1Char('\n')) ||
                  QString::fromUtf8(name).contains(QLatin1Char('%')));
      EXPECT_THROW(WriteSendToEntry(SendToFoldersIn(desktop.DataHome()), entry), PlatformError);
      continue;
    }
    WriteRecorder(launcher, "the launcher");
    WriteRecorder(desktop.Path(QStringLiteral("1/d.exe")), "a neighbour");
    const SendToFolders folders = SendToFoldersIn(desktop.DataHome());
    WriteSendToEntry(folders, entry);
    const QStringList files = {desktop.Path(QStringLiteral("a b")),
                               desktop.Path(QStringLiteral("it's \"$HOME\" [1] %f"))};
    const QByteArray expected = Lines(QStringList{QStringLiteral("the launcher")} + files);
    // The KDE service menu's action, which gio cannot start itself, in an entry of its own.
    const QString action = desktop.Path(QStringLiteral("action.desktop"));
    WriteBytes(
        action,
        "[Desktop Entry]\nType=Application\nName=a\nExec=" +
            EscapeDesktopValue(
                KeyOf(QDir(folders.kde).filePath(QStringLiteral("Quaylink-d.desktop")), "Exec"))
                .toUtf8() +
            "\n");
    for (const QString& file :
         {QDir(folders.entries).filePath(QStringLiteral("d.desktop")),
          QDir(folders.thunar).filePath(QStringLiteral("Quaylink-d.desktop")), action}) {
      EXPECT_EQ(Complaints(file).toStdString(), "");
      EXPECT_EQ(SplitExecLine(KeyOf(file, "Exec")),
                std::optional<QStringList>({launcher, QStringLiteral("%F")}))
          << file.toStdString();
      EXPECT_EQ(desktop.Started(gio, QStringList{QStringLiteral("launch"), file} + files), expected)
          << file.toStdString() << "\n"
          << desktop.Said().toStdString();
    }
    // Each names its launcher in TryExec: with the launcher gone, GLib offers none of them.
    ASSERT_TRUE(QFile::remove(launcher));
    for (const QString& file : {QDir(folders.entries).filePath(QStringLiteral("d.desktop")),
                                QDir(folders.thunar).filePath(QStringLiteral("Quaylink-d.desktop")),
                                QDir(folders.kde).filePath(QStringLiteral("Quaylink-d.desktop"))}) {
      EXPECT_EQ(KeyOf(file, "TryExec"), launcher) << file.toStdString();
    }
    for (const QString& file :
         {QDir(folders.entries).filePath(QStringLiteral("d.desktop")),
          QDir(folders.thunar).filePath(QStringLiteral("Quaylink-d.desktop"))}) {
      EXPECT_TRUE(desktop.Refused(gio, QStringList{QStringLiteral("launch"), file} + files))
          << file.toStdString() << "\n"
          << desktop.Said().toStdString();
    }
  }
}
