#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/DesktopFileTypes.h"
#include "platform/PlatformError.h"
#include "tests/support/TestFiles.h"

namespace {

FileTypeRegistration ScriptType(const QString& programFolder, const QString& icon) {
  return {QStringLiteral(".ftp"),
          QStringLiteral("FTP scripts"),
          QStringLiteral("Brantive's FTP Script-vornex"),
          icon,
          {programFolder + QStringLiteral("Vxexec.exe"), FileTypeRegistration::kOpenedFile}};
}

// What a desktop tool says with the test's own folders.
QString Ask(const QTemporaryDir& dir, const QString& program, const QStringList& arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  process.waitForFinished(30000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Every file written below a folder, with its bytes; the caches that the MIME database tool
// rebuilds from the packages are left out.
QMap<QString, QByteArray> Files(const QString& folder) {
  QMap<QString, QByteArray> files;
  for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    if (path.contains(QLatin1String("/data/mime/")) &&
        !path.contains(QLatin1String("/data/mime/packages/"))) {
      continue;
    }
    files.insert(path, ReadBytes(path));
  }
  return files;
}

}  // namespace

TEST(DesktopFileTypes, TheDesktopFindsTheTypeAndItsDefaultAndTwiceIsOnce) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("my programs/vornex/"));
  const QString icon = QStringLiteral(VX_PROGRAM_FOLDER "/vornex-ftp-script.svg");
  const DesktopFileTypes types(dir.filePath(QStringLiteral("data")),
                               dir.filePath(QStringLiteral("config")));
  types.Register(ScriptType(program, icon));

  WriteBytes(dir.filePath(QStringLiteral("job.ftp")), "connect\r\n");
  EXPECT_EQ(Ask(dir, QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("filetype"),
                 dir.filePath(QStringLiteral("job.ftp"))})
                .toStdString(),
            "application/x-ftp-scripts");
  EXPECT_EQ(Ask(dir, QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("application/x-ftp-scripts")})
                .toStdString(),
            "vornex-ftp-scripts.desktop");

  const QString entry =
      dir.filePath(QStringLiteral("data/applications/vornex-ftp-scripts.desktop"));
  const QString text = QString::fromUtf8(ReadBytes(entry));
  // A program folder with a blank is reached through a link of a plain name, and %1 is the file.
  const QString link = dir.filePath(QStringLiteral("data/vornex/Vxexec.exe"));
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=") + link + QStringLiteral(" %f\n")))
      << text.toStdString();
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), program + QStringLiteral("Vxexec.exe"));
  EXPECT_TRUE(text.contains(QLatin1String("Icon=vornex-ftp-script\n")));
  EXPECT_EQ(Ask(dir, QStringLiteral("desktop-file-validate"), {entry}).toStdString(), "");
  EXPECT_EQ(ReadBytes(dir.filePath(
                QStringLiteral("data/icons/hicolor/scalable/mimetypes/vornex-ftp-script.svg"))),
            ReadBytes(icon));

  const QMap<QString, QByteArray> once = Files(dir.path());
  types.Register(ScriptType(program, icon));
  EXPECT_EQ(Files(dir.path()), once);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), program + QStringLiteral("Vxexec.exe"));
  // Unregister takes the link too, but not a file of that name that leads elsewhere.
  types.Unregister(ScriptType(program, icon));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  ASSERT_TRUE(QFile::link(QStringLiteral("/bin/true"), link));
  types.Unregister(ScriptType(program, icon));
  EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// mimeapps.list is the user's: Register keeps the default it replaces, Unregister gives it back
// byte for byte (lines of other types, other groups, a comment that is not UTF-8, a line break
// with "\r" too) or takes ours out and leaves no empty group or file; the desktop's own lookup
// agrees at each step.
TEST(DesktopFileTypes, RegisterKeepsTheUsersDefaultAndUnregisterGivesItBack) {
  const struct {
    const char* what;
    const char* before;  // nullptr: no file
    const char* registered;
    const char* earlier;  // the default before and after, as xdg-mime finds it; "" for none
  } cases[] = {
      {"no file yet", nullptr,
       "[Default Applications]\napplication/x-ftp-scripts=vornex-ftp-scripts.desktop\n", ""},
      {"the user's default comes back",
       "# caf\xe9\n[Default Applications]\ntext/plain=gedit.desktop\r\n"
       "application/x-ftp-scripts=user-editor.desktop;other.desktop;\n\n"
       "[Added Associations]\nimage/png=eog.desktop\n",
       "# caf\xe9\n[Default Applications]\ntext/plain=gedit.desktop\r\n"
       "application/x-ftp-scripts=vornex-ftp-scripts.desktop\n\n"
       "[Added Associations]\nimage/png=eog.desktop\n",
       "user-editor.desktop"},
      {"a default written with blanks keeps them",
       "[Default Applications]\napplication/x-ftp-scripts = user-editor.desktop\n",
       "[Default Applications]\napplication/x-ftp-scripts=vornex-ftp-scripts.desktop\n", ""},
      {"another type's default stays, ours is added and taken out",
       "[Default Applications]\ntext/plain=gedit.desktop\n\n[Added Associations]\n"
       "image/png=eog.desktop\n",
       "[Default Applications]\ntext/plain=gedit.desktop\n"
       "application/x-ftp-scripts=vornex-ftp-scripts.desktop\n\n[Added Associations]\n"
       "image/png=eog.desktop\n",
       ""},
      {"the group added goes again", "[Added Associations]\nimage/png=eog.desktop\n",
       "[Added Associations]\nimage/png=eog.desktop\n\n[Default Applications]\n"
       "application/x-ftp-scripts=vornex-ftp-scripts.desktop\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString mimeApps = dir.filePath(QStringLiteral("config/mimeapps.list"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data/applications"))));
    if (c.before != nullptr) WriteBytes(mimeApps, c.before);
    // The user's application, so that the desktop's lookup finds it.
    WriteBytes(dir.filePath(QStringLiteral("data/applications/user-editor.desktop")),
               "[Desktop Entry]\nType=Application\nName=u\nExec=true %f\n"
               "MimeType=application/x-ftp-scripts;\n");
    // The runner is there: the desktop passes over an entry whose program is missing.
    const QString program = dir.filePath(QStringLiteral("vx/"));
    ASSERT_TRUE(QDir().mkpath(program));
    WriteBytes(program + QStringLiteral("Vxexec.exe"), "#!/bin/sh\n");
    QFile::setPermissions(program + QStringLiteral("Vxexec.exe"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const DesktopFileTypes types(dir.filePath(QStringLiteral("data")),
                                 dir.filePath(QStringLiteral("config")));
    const auto defaultApp = [&dir] {
      return Ask(dir, QStringLiteral("xdg-mime"),
                 {QStringLiteral("query"), QStringLiteral("default"),
                  QStringLiteral("application/x-ftp-scripts")})
          .toStdString();
    };
    types.Register(ScriptType(program, QString()));
    types.Register(ScriptType(program, QString()));  // keeps what the first kept
    EXPECT_EQ(ReadBytes(mimeApps).toStdString(), c.registered);
    EXPECT_EQ(defaultApp(), "vornex-ftp-scripts.desktop");

    types.Unregister(ScriptType(program, QString()));
    if (c.before == nullptr) {
      EXPECT_FALSE(QFileInfo::exists(mimeApps));
    } else {
      EXPECT_EQ(ReadBytes(mimeApps).toStdString(), c.before);
    }
    if (*c.earlier != '\0') {
      EXPECT_EQ(defaultApp(), c.earlier);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/vornex"))));
  }
}

// What the user chose after the registration is theirs: Unregister leaves it, and forgets the
// default kept from before, so a later registration and removal cannot bring an old one back.
// A group and a file that only ours filled go; a mimeapps.list that cannot be read is not
// replaced.
TEST(DesktopFileTypes, UnregisterLeavesALaterChoiceAndNoEmptyFile) {
  QTemporaryDir dir;
  const QString mimeApps = dir.filePath(QStringLiteral("config/mimeapps.list"));
  const DesktopFileTypes types(dir.filePath(QStringLiteral("data")),
                               dir.filePath(QStringLiteral("config")));
  const FileTypeRegistration type = ScriptType(QStringLiteral("/opt/vx/"), QString());
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("config"))));
  WriteBytes(mimeApps, "[Default Applications]\napplication/x-ftp-scripts=old.desktop\n");
  types.Register(type);
  const QByteArray chosen = "[Default Applications]\napplication/x-ftp-scripts=chosen.desktop\n";
  WriteBytes(mimeApps, chosen);
  types.Unregister(type);
  EXPECT_EQ(ReadBytes(mimeApps), chosen);

  // Ours alone in the list, with an empty group beside it: both go, and so does the file.
  WriteBytes(mimeApps, "\n[Default Applications]\n\n");
  types.Register(type);
  types.Unregister(type);
  EXPECT_FALSE(QFileInfo::exists(mimeApps)) << ReadBytes(mimeApps).toStdString();
  // Ours beside another application in the list: the other stays.
  WriteBytes(mimeApps,
             "[Default Applications]\napplication/x-ftp-scripts=vornex-ftp-scripts.desktop;"
             "b.desktop;\n");
  types.Unregister(type);
  EXPECT_EQ(ReadBytes(mimeApps).toStdString(),
            "[Default Applications]\napplication/x-ftp-scripts=b.desktop;\n");

  // A mimeapps.list that cannot be read (here a folder) is no empty one.
  QFile::remove(mimeApps);
  ASSERT_TRUE(QDir().mkpath(mimeApps));
  EXPECT_THROW(types.Register(type), PlatformError);
  EXPECT_TRUE(QFileInfo(mimeApps).isDir());
  EXPECT_FALSE(QFileInfo::exists(
      dir.filePath(QStringLiteral("data/applications/vornex-ftp-scripts.desktop"))));
}

TEST(DesktopFileTypes, DescriptionsAreEscapedAndAnEmptyIconWritesNone) {
  FileTypeRegistration type = ScriptType(QStringLiteral("/opt/$x/"), QString());
  type.description = QStringLiteral("a <b> & \"c\"\nd");
  const QString mime = DesktopFileTypes::MimePackageText(type, QString());
  EXPECT_TRUE(mime.contains(QLatin1String("<comment>a &lt;b&gt; &amp; &quot;c&quot;\nd</comment>")))
      << mime.toStdString();
  EXPECT_FALSE(mime.contains(QLatin1String("<icon")));
  EXPECT_TRUE(mime.contains(QLatin1String("<glob pattern=\"*.ftp\"/>")));
  const QString entry = DesktopFileTypes::DesktopEntryText(type, QString());
  EXPECT_TRUE(entry.contains(QLatin1String("Name=Vxexec.exe\n")));
  EXPECT_TRUE(entry.contains(QLatin1String("Comment=a <b> & \"c\"\\nd\n")));
  EXPECT_TRUE(entry.contains(QLatin1String("Exec=\"/opt/\\\\$x/Vxexec.exe\" %f\n")))
      << entry.toStdString();
  EXPECT_FALSE(entry.contains(QLatin1String("Icon=")));

  QTemporaryDir dir;
  DesktopFileTypes(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")))
      .Register(type);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("data/icons"))));
}

TEST(DesktopFileTypes, AFileThatCannotBeWrittenIsNamed) {
  QTemporaryDir dir;
  WriteBytes(dir.filePath(QStringLiteral("config")), "a file where a folder belongs");
  try {
    DesktopFileTypes(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("config")))
        .Register(ScriptType(QStringLiteral("/opt/"), QString()));
    FAIL() << "no error";
  } catch (const PlatformError& e) {
    EXPECT_TRUE(e.Message().contains(dir.filePath(QStringLiteral("config")))) << e.what();
  }
}

// The type as the program registers it, seen by the desktop's own tools: a kind of plain text,
// opened by the runner, with the editor offered beside it; xdg-open without a desktop starts
// the opener; Unregister takes it all away again.
TEST(DesktopFileTypes, RunAndEditAreOfferedAndUnregisterLeavesNothing) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("vx/"));
  QDir().mkpath(program);
  // The stand-in runner writes its arguments beside itself.
  const QString runner = program + QStringLiteral("Vxexec.exe");
  WriteBytes(runner, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\n");
  QFile::setPermissions(runner, QFile::permissions(runner) | QFileDevice::ExeOwner);
  WriteBytes(program + QStringLiteral("Vornex"), ReadBytes(runner));  // records its arguments too
  QFile::setPermissions(program + QStringLiteral("Vornex"), QFile::permissions(runner));
  FileTypeRegistration type = ScriptType(program, QString());
  type.iconFile = QStringLiteral(VX_PROGRAM_FOLDER "/vornex-ftp-script.svg");
  type.openerName = QStringLiteral("Vornex (run the script)");
  type.editCommand = {program + QStringLiteral("Vornex"), FileTypeRegistration::kOpenedFile};
  type.editorName = QStringLiteral("Vornex Textorin (edit the script)");
  type.parentType = QStringLiteral("text/plain");
  const DesktopFileTypes types(dir.filePath(QStringLiteral("data")),
                               dir.filePath(QStringLiteral("config")));
  const QMap<QString, QByteArray> before = Files(dir.path());
  types.Register(type);

  const QString applications = dir.filePath(QStringLiteral("data/applications/"));
  const QString opener = QString::fromUtf8(ReadBytes(applications + "vornex-ftp-scripts.desktop"));
  // A path without blanks or special characters is written bare, as xdg-open's parser needs.
  EXPECT_TRUE(opener.contains(QStringLiteral("Exec=") + runner + QStringLiteral(" %f\n")))
      << opener.toStdString();
  EXPECT_TRUE(opener.contains(QLatin1String("Name=Vornex (run the script)\n")));
  // Each entry names its program in TryExec, which hides it once the program is gone.
  EXPECT_TRUE(opener.contains(QStringLiteral("\nTryExec=") + runner + QLatin1Char('\n')));
  const QString editor = applications + QStringLiteral("vornex-ftp-scripts-edit.desktop");
  EXPECT_EQ(Ask(dir, QStringLiteral("desktop-file-validate"),
                {applications + QStringLiteral("vornex-ftp-scripts.desktop")})
                .toStdString(),
            "");
  EXPECT_EQ(Ask(dir, QStringLiteral("desktop-file-validate"), {editor}).toStdString(), "");
  EXPECT_TRUE(ReadBytes(editor).contains("Exec=" + QFile::encodeName(program) + "Vornex %f\n"));
  EXPECT_TRUE(ReadBytes(editor).contains("\nTryExec=" + QFile::encodeName(program) + "Vornex\n"));
  // The MIME database knows the type as a kind of text/plain.
  EXPECT_TRUE(ReadBytes(dir.filePath(QStringLiteral("data/mime/subclasses")))
                  .contains("application/x-ftp-scripts text/plain"));
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (!gio.isEmpty()) {
    const QString offered =
        Ask(dir, gio, {QStringLiteral("mime"), QStringLiteral("application/x-ftp-scripts")});
    EXPECT_TRUE(offered.contains(QLatin1String("vornex-ftp-scripts.desktop")))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains(QLatin1String("vornex-ftp-scripts-edit.desktop")))
        << offered.toStdString();
  }

  // xdg-open on a desktop it does not know (openbox, i3) reads the entry itself.
  const QString job = dir.filePath(QStringLiteral("job.ftp"));
  WriteBytes(job, "connect\r\n");
  const auto xdgOpen = [&dir, &job] {
    QProcess open;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "BROWSER"}) {
      env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":79"));
    open.setProcessEnvironment(env);
    open.start(QStringLiteral("xdg-open"), {job});
    EXPECT_TRUE(open.waitForFinished(30000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
  };
  xdgOpen();
  EXPECT_EQ(ReadBytes(runner + QStringLiteral(".out")), QFile::encodeName(job) + "\n");

  // With the runner gone (a package purged), the desktop no longer offers its opener; the
  // editor, still there, is what opening a script now starts, with xdg-open too.
  const QString moved = runner + QStringLiteral(".moved");
  ASSERT_TRUE(QFile::rename(runner, moved));
  EXPECT_NE(Ask(dir, QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("application/x-ftp-scripts")})
                .toStdString(),
            "vornex-ftp-scripts.desktop");
  xdgOpen();
  EXPECT_EQ(ReadBytes(program + QStringLiteral("Vornex.out")), QFile::encodeName(job) + "\n");
  if (!gio.isEmpty()) {
    const QString offered =
        Ask(dir, gio, {QStringLiteral("mime"), QStringLiteral("application/x-ftp-scripts")});
    EXPECT_FALSE(offered.contains(QLatin1String("vornex-ftp-scripts.desktop")))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains(QLatin1String("vornex-ftp-scripts-edit.desktop")))
        << offered.toStdString();
  }
  ASSERT_TRUE(QFile::rename(moved, runner));

  types.Unregister(type);
  EXPECT_NE(Ask(dir, QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("filetype"), job})
                .toStdString(),
            "application/x-ftp-scripts");
  QMap<QString, QByteArray> after = Files(dir.path());
  after.remove(job);
  after.remove(runner + QStringLiteral(".out"));
  after.remove(program + QStringLiteral("Vornex.out"));
  // mimeapps.list was not there before, and is not left behind empty. The desktop database's
  // cache stays, rebuilt without the type.
  after.remove(applications + QStringLiteral("mimeinfo.cache"));
  EXPECT_EQ(QStringList(after.keys()).join(QLatin1Char('\n')).toStdString(),
            QStringList(before.keys()).join(QLatin1Char('\n')).toStdString());
  types.Unregister(type);  // twice is no error
}
