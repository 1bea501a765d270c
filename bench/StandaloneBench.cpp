// Building a standalone program from a 5,000-line script against copying its stub with the
// kernel's copy, best of several runs each, in one run of this program (bound 2).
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
double BestOfNs(int runs, F&& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count());
  }
  return best;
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
  constexpr int kRuns = 20;
  // The baseline: the kernel's own copy of the file (copy_file_range or sendfile), the fastest
  // copy there is.
  const double copy = BestOfNs(kRuns, [&] {
    std::filesystem::copy_file(stub.toStdString(), copyTarget.toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
  });
  const double build = BestOfNs(kRuns, [&] {
    BuildStandalone(stub, buildTarget, QStringLiteral("/home/user/Scripts/nightly upload.ftp"),
                    QStringLiteral("/opt/vornex/Vxexec.exe"), lines, [&steps] { ++steps; });
  });
  constexpr double kBound = 2;
  const double ratio = build / copy;
  std::printf(
      "stub %.2f MB, %lld lines: build %8.3f ms against copying the stub %8.3f ms  ratio %.3f "
      "(bound %.2f) %s\n",
      static_cast<double>(QFile(stub).size()) / 1e6, static_cast<long long>(lines.size()),
      build / 1e6, copy / 1e6, ratio, kBound, ratio <= kBound ? "ok" : "OVER");
  return ratio <= kBound ? 0 : 1;
}
