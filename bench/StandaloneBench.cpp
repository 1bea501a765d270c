// Building a standalone program from a 5,000-line script against copying its stub with the
// kernel's copy, to a new file and over an old one, in one run of this program (bound 2).
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/BenchLines.h"
#include "integration/StandaloneBuilder.h"

namespace {

template <typename F>
double TimeNs(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const QString stub =
      argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VX_PROGRAM_FOLDER "/Vxsolo.bin");
  if (!QFile::exists(stub)) {
    std::fprintf(stderr, "no stub at %s\n", qPrintable(stub));
    return 2;
  }
  QTemporaryDir dir;
  const QString copyTarget = dir.filePath(QStringLiteral("copy.exe"));
  const QString buildTarget = dir.filePath(QStringLiteral("built.exe"));
  QStringList lines;
  for (const std::string& line : BenchShortScriptLines(5000)) {
    lines << QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
  }
  long steps = 0;
  constexpr double kBound = 2;
  // The baseline: the kernel's own copy of the file (copy_file_range or sendfile), the fastest
  // copy there is. Copies and builds take turns, so that both meet the same load of the machine
  // and of its disk's write-back; the best of 40 each counts.
  //
  // Once with a new target each time, and once over the target of the turn before. Over an
  // existing file the file system adds work to both: a plain copy truncates the old file and,
  // on ext4, writes the new one back when it is closed; the build renames over the old program,
  // which ext4 precedes with the same write-back and follows with freeing the old file.
  bool ok = true;
  for (const bool replace : {false, true}) {
    double copy = 1e300;
    double build = 1e300;
    // Over an old file, the first turn replaces files of the other pass, which were never
    // written back; it does not count.
    for (int i = replace ? -1 : 0; i < 40; ++i) {
      if (!replace) {
        QFile::remove(copyTarget);
        QFile::remove(buildTarget);
      }
      copy =
          std::min(copy, TimeNs([&] {
                     std::filesystem::copy_file(stub.toStdString(), copyTarget.toStdString(),
                                                std::filesystem::copy_options::overwrite_existing);
                   }));
      build = std::min(build, TimeNs([&] {
                         BuildStandalone(stub, buildTarget,
                                         QStringLiteral("/home/user/Scripts/nightly upload.ftp"),
                                         QStringLiteral("/opt/vornex/Vxexec.exe"), lines,
                                         [&steps] { ++steps; });
                       }));
    }
    const double ratio = build / copy;
    std::printf(
        "stub %.2f MB, %lld lines, %s: build %7.3f ms against copying the stub %7.3f ms  ratio "
        "%.3f (bound %.2f) %s\n",
        static_cast<double>(QFile(stub).size()) / 1e6, static_cast<long long>(lines.size()),
        replace ? "over the old file" : "to a new file    ", build / 1e6, copy / 1e6, ratio, kBound,
        ratio <= kBound ? "ok" : "OVER");
    ok = ok && ratio <= kBound;
  }
  return ok ? 0 : 1;
}
