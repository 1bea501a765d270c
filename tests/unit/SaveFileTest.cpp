#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>

#include "platform/SaveFile.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

int FailWithEio(int) {
  errno = EIO;
  return -1;
}

int CloseThenFail(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}

}  // namespace

TEST(SaveFile, AFlushOrCloseThatFailsLeavesTheOldFileWholeAndSaysWhy) {
  struct Case {
    const char* what;
    FileFinishCalls calls;
  };
  for (const Case& c :
       {Case{"fsync", {&FailWithEio, &::close}}, Case{"close", {&::fsync, &CloseThenFail}}}) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.ftp"));
    Write(path, "old\r\n");
    const std::optional<QString> reason = WriteFileWhole(path, "new\r\n", false, c.calls);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(*reason, QStringLiteral("Input/output error"));
    EXPECT_EQ(Read(path), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("job.ftp")})
        << "the temporary file is gone";
  }
}

TEST(SaveFile, KeepsTheFilesPermissionsAndWritesThroughALink) {
  QTemporaryDir dir;
  const QString real = dir.filePath(QStringLiteral("real.ftp"));
  const QString link = dir.filePath(QStringLiteral("link.ftp"));
  Write(real, "old");
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
  ASSERT_TRUE(QFile::link(real, link));
  EXPECT_FALSE(WriteFileWhole(link, "new").has_value());
  EXPECT_EQ(Read(real), "new");
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_FALSE(WriteFileWhole(dir.filePath(QStringLiteral("run")), "#!", true).has_value());
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("run"))).isExecutable());
}
