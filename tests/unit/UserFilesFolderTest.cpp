// Where the editor keeps the script library and the Send-To launchers: in a program folder the
// user can write (an unpacked copy), else in ~/.local/share/vornex: for a read-only copy, and for
// an installed one under /usr even where it is writable (as root), since a purge would leave them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "editor/ScriptsFolder.h"
#include "integration/SendToCommands.h"
#include "tests/support/FakePlatform.h"

namespace {

struct Folders {
  QString scripts;
  QString launchers;
};

Folders FoldersFor(const QString& programFolder, const QString& dataHome) {
  FakePlatform platform;
  platform.programFolder = programFolder;
  platform.dataHome = dataHome;
  return {ScriptsFolder(platform), LauncherFolder(platform)};
}

}  // namespace

TEST(UserFilesFolder, AWritableUnpackedCopyKeepsThemInItsProgramFolder) {
  QTemporaryDir dir;
  const QString program = dir.path() + QStringLiteral("/Vornex/");
  ASSERT_TRUE(QDir().mkpath(program));
  const Folders got = FoldersFor(program, dir.path() + QStringLiteral("/data"));
  EXPECT_EQ(got.scripts, program + QStringLiteral("Scripts"));
  EXPECT_EQ(got.launchers, program);
}

TEST(UserFilesFolder, AProgramFolderUnderUsrLeavesThemInTheDataFolderEvenForRoot) {
  if (!QFileInfo(QStringLiteral("/usr/lib")).isWritable()) {
    GTEST_SKIP() << "/usr/lib is not writable: the test needs root to stand for it";
  }
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  // /usr itself, a folder in it, and one reached through the /lib link of a merged /usr.
  for (const QString& program : {QStringLiteral("/usr/"), QStringLiteral("/usr/lib/"),
                                 QStringLiteral("/usr/lib/../lib/"), QStringLiteral("/lib/")}) {
    if (!QFileInfo(program).isWritable()) continue;
    const Folders got = FoldersFor(program, data);
    EXPECT_EQ(got.scripts, data + QStringLiteral("/vornex/Scripts")) << program.toStdString();
    EXPECT_EQ(got.launchers, data + QStringLiteral("/vornex/")) << program.toStdString();
  }
  EXPECT_TRUE(QFileInfo(data + QStringLiteral("/vornex")).isDir());
}

TEST(UserFilesFolder, AReadOnlyCopyLeavesThemInTheDataFolder) {
  QTemporaryDir dir;
  const QString data = dir.path() + QStringLiteral("/data");
  // A folder that is not there cannot be written either.
  const Folders got = FoldersFor(dir.path() + QStringLiteral("/missing/"), data);
  EXPECT_EQ(got.scripts, data + QStringLiteral("/vornex/Scripts"));
  EXPECT_EQ(got.launchers, data + QStringLiteral("/vornex/"));
  // A folder whose name merely begins like /usr is no system folder.
  EXPECT_TRUE(ProgramFolderKeepsUserFiles(dir.path()));
  const QString usrLike = dir.path() + QStringLiteral("/usrlocal");
  ASSERT_TRUE(QDir().mkpath(usrLike));
  EXPECT_TRUE(ProgramFolderKeepsUserFiles(usrLike));
}
