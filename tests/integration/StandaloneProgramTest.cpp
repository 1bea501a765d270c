// A standalone program built from a script, run against a real FTP server through the real
// runner: Debian's pyftpdlib with an account and a folder of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <QStringList>
#include <filesystem>

#include "integration/StandaloneBuilder.h"
#include "tests/support/RunnerProcess.h"

namespace fs = std::filesystem;

TEST(StandaloneProgram, SendsTheFilesItIsGivenAndLogsBesideItself) {
  const fs::path dir = fs::temp_directory_path() / ("vx-standalone-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "server");
  fs::create_directories(dir / "scripts");
  const char* password = "Se-cr3t!";
  Child server({"/usr/bin/python3", VX_FIXTURES "/ftp_server.py", (dir / "server").string(),
                "tester", password});
  const std::string port = server.FirstLine();
  ASSERT_FALSE(port.empty()) << "the test FTP server did not start";
  WriteAll(dir / "a b.txt", "first file\n");
  WriteAll(dir / "c.txt", "second file\n");

  const QStringList lines = {
      QStringLiteral("Host=\"127.0.0.1\""),
      QStringLiteral("Port=") + QString::fromStdString(port),
      QStringLiteral("User=\"tester\""),
      QStringLiteral("Password=\"") + QString::fromLatin1(password) + QLatin1Char('"'),
      QStringLiteral("Timeout=20"),
      QStringLiteral("connect"),
      QStringLiteral("ALLPARAMS send \"%%ALLPAR%%\" \"%%NAMEPAR%%\""),
      QStringLiteral("disconnect")};
  const fs::path program = dir / "upload.exe";
  BuildStandalone(QStringLiteral(VX_PROGRAM_FOLDER "/Vxsolo.bin"),
                  QString::fromStdString(program.string()),
                  QString::fromStdString((dir / "scripts" / "upload.ftp").string()),
                  QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe"), lines);
  EXPECT_EQ(ReadAll(program).find(password), std::string::npos);

  Child run({program.string(), (dir / "a b.txt").string(), (dir / "c.txt").string()});
  std::string output;
  const int code = run.Finish(output);
  const std::string log = ReadAll(dir / "upload.History.Txt");
  EXPECT_EQ(code, 0) << log;
  EXPECT_EQ(ReadAll(dir / "server" / "a b.txt"), "first file\n");
  EXPECT_EQ(ReadAll(dir / "server" / "c.txt"), "second file\n");
  EXPECT_NE(log.find("==== exit code 0"), std::string::npos) << log;
  EXPECT_NE(log.find("run of " + program.string() + "\n"), std::string::npos) << log;
  EXPECT_EQ(log.find(password), std::string::npos) << log;
  EXPECT_EQ(output.find(password), std::string::npos);
  // No copy of the script was ever written.
  EXPECT_TRUE(fs::is_empty(dir / "scripts"));
  if (getenv("VX_KEEP")) std::fputs(log.c_str(), stderr);
  fs::remove_all(dir);
}
