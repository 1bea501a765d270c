#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "editor/ScriptText.h"
#include "generate/SendToProfileScript.h"
#include "platform/PlatformError.h"
#include "script/ScrambleText.h"
#include "script/ScriptFile.h"
#include "script/StatementLine.h"
#include "tests/support/HostileValues.h"
#include "tests/support/TestFiles.h"

namespace {

// The fixture's lines, "{REMOTE}" standing for the folder.
QStringList Expected(const QString& folder) {
  QStringList lines = FixtureLines("send-to-profile-script.txt");
  for (QString& line : lines) line.replace(QLatin1String("{REMOTE}"), folder);
  return lines;
}

}  // namespace

TEST(SendToProfileScript, TheSixtyOneLinesWithTheFolderAsTyped) {
  for (const QString& folder :
       {QStringLiteral("/in/box"), QString(), QStringLiteral("\"/in\""), QStringLiteral(" a b ")}) {
    const QStringList lines = SendToScriptLines(folder);
    ASSERT_EQ(lines.size(), 61);
    EXPECT_EQ(lines, Expected(folder)) << folder.toStdString();
    EXPECT_EQ(lines[24], QStringLiteral(" Remote-CD \"") + folder + QLatin1Char('"'));
    EXPECT_EQ(lines[33], QStringLiteral("Message \"Unable to send to directory '") + folder +
                             QStringLiteral("' on host '' !\""));
  }
  EXPECT_EQ(SendToScriptLines(QString())[24], QStringLiteral(" Remote-CD \"\""));
  EXPECT_EQ(SendToScriptLines(QStringLiteral("\"/in\""))[24],
            QStringLiteral(" Remote-CD \"\"/in\"\""));
}

TEST(SendToProfileScript, TheFileHoldsThePasswordsScrambledAndLoadsBackPlain) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("send to docs.ftp"));
  WriteSendToScript(path, QStringLiteral("/up"));
  const QByteArray bytes = ReadBytes(path);
  EXPECT_TRUE(bytes.endsWith("Hangup\r\n\r\n"));
  std::vector<std::string> lines = SplitScriptBytes(bytes.toStdString());
  ASSERT_EQ(lines.size(), 61u);
  // Only lines 6 and 12 differ from the plain text, and neither shows its password.
  const QStringList plain = SendToScriptLines(QStringLiteral("/up"));
  for (int i = 0; i < 61; ++i) {
    const bool password = i == 5 || i == 11;
    EXPECT_EQ(LineFromBytes(lines[i]) != plain[i], password) << i;
    if (password) {
      EXPECT_EQ(lines[i].find("<Your"), std::string::npos) << lines[i];
    }
  }
  UnscrambleMarkedLines(lines);
  EXPECT_EQ(LinesFromBytes(lines), plain);
}

TEST(SendToProfileScript, AFailedWriteNamesTheFileAndKeepsTheOldOne) {
  QTemporaryDir dir;
  EXPECT_THROW(WriteSendToScript(dir.filePath(QStringLiteral("no/such/folder.ftp")), QString()),
               PlatformError);
  const QString path = dir.filePath(QStringLiteral("old.ftp"));
  WriteBytes(path, "old\r\n");
  // A folder the code page cannot hold refuses before anything is written.
  EXPECT_THROW(WriteSendToScript(path, QStringLiteral("/\u4e2d")), PlatformError);
  EXPECT_EQ(ReadBytes(path), QByteArray("old\r\n"));
}

namespace {

std::vector<std::string> Utf8Lines(const QStringList& lines) {
  std::vector<std::string> out;
  for (const QString& line : lines) out.push_back(line.toStdString());
  return out;
}

}  // namespace

// The remote folder, fed each hostile value: refused with the dialog's field named, or the 61
// lines classify as they do for an ordinary folder, the folder change has exactly the folder as
// its one argument and the failure message exactly its text.
TEST(SendToProfileScript, HostileFoldersAreRefusedOrStayInsideTheirArguments) {
  const std::vector<std::string> ordinary = Utf8Lines(SendToScriptLines(QStringLiteral("/in")));
  for (const HostileValue& v : HostileValues()) {
    // Bytes that are not UTF-8 come into a QString as U+FFFD, as they come from a dialog.
    const QString typed = QString::fromStdString("/in/" + v.utf8);
    const std::string folder = typed.toStdString();
    try {
      const std::vector<std::string> lines = Utf8Lines(SendToScriptLines(typed));
      EXPECT_EQ(v.expect, Expect::Kept) << v.name;
      EXPECT_EQ(Shapes(lines), Shapes(ordinary)) << v.name;
      EXPECT_EQ(ArgumentsOf(lines[24]), std::vector<std::string>{folder}) << v.name;
      EXPECT_EQ(ArgumentsOf(lines[33]), std::vector<std::string>{"Unable to send to directory '" +
                                                                 folder + "' on host '' !"});
    } catch (const RefusedValue& e) {
      EXPECT_NE(v.expect, Expect::Kept) << v.name << ": " << e.what();
      EXPECT_EQ(e.Field(), "\"Remote directory to send files to:\"");
    }
  }
  // A refused folder leaves an old file as it was.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.ftp"));
  WriteBytes(path, "old\r\n");
  EXPECT_THROW(WriteSendToScript(path, QStringLiteral("/in\"\r\nLOCAL-EXEC \"x\"")), RefusedValue);
  EXPECT_EQ(ReadBytes(path), QByteArray("old\r\n"));
}
