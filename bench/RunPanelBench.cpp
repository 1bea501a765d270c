// The Runs panel against the runner alone: a run of 1,000,000 statements, each of which prints a
// line of the panel's output (two events of the runner's stream), shown in a RunView, against the
// same run with its output read by a plain reader that throws it away; both in the same rounds,
// alternating (min / median / max of the ratios; the median is held to the bound 1.5). The run
// with its output on /dev/null is printed too, without a bound.
//   build/bin/RunPanelBench [STATEMENTS]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchProcess.h"
#include "bench/BenchStats.h"
#include "integration/RunView.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/FakePrompter.h"

namespace {

int Rounds() {
  const char* given = std::getenv("VX_BENCH_ROUNDS");
  return given ? std::max(1, std::atoi(given)) : 5;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The runner alone, its output read as fast as it comes and thrown away; or on /dev/null.
double Alone(const std::string& runner, const std::string& script, bool throughPipe) {
  const auto start = std::chrono::steady_clock::now();
  int ends[2] = {-1, -1};
  if (throughPipe && pipe2(ends, O_CLOEXEC) != 0) std::exit(2);
  const pid_t pid = Spawn({runner, "--log-format", "json", script}, throughPipe ? ends[1] : -1);
  if (throughPipe) {
    close(ends[1]);
    std::vector<char> buffer(64 * 1024);
    while (read(ends[0], buffer.data(), buffer.size()) > 0) {
    }
    close(ends[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the run failed (status %d)\n", status);
    std::exit(2);
  }
  return seconds;
}

// The run in a Runs panel view, until the view has shown its end.
double InPanel(FakePlatform& platform, FakePrompter& prompter, const QString& runner,
               const QString& script, qint64 statements) {
  RunView view(platform, prompter, runner, script);
  view.resize(900, 400);
  view.show();
  QCoreApplication::processEvents();
  QEventLoop loop;
  QObject::connect(&view, &RunView::finished, &loop, &QEventLoop::quit);
  const auto start = std::chrono::steady_clock::now();
  if (!view.Start()) {
    std::fprintf(stderr, "the run did not start: %s\n", qPrintable(view.StatusText()));
    std::exit(2);
  }
  loop.exec();
  const double seconds = Seconds(start);
  const QString output = view.Output();
  const QString last = QStringLiteral("bench.ftp:%1  LET N = 1  -> OK: = 1").arg(statements);
  if (!view.StatusText().startsWith(QLatin1String("Finished: exit code 0")) ||
      !output.contains(last) ||
      !view.findChild<QLabel*>(QStringLiteral("RunTrimmed"))->isVisible()) {
    std::fprintf(stderr, "the panel did not show the whole run: %s\n",
                 qPrintable(view.StatusText()));
    std::exit(2);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const qint64 statements = argc > 1 ? std::max(2LL, std::atoll(argv[1])) : 1'000'000;
  QTemporaryDir dir;
  FakePlatform platform;
  platform.PlaceIn(dir.path());
  FakePrompter prompter;
  const QString script = QDir(dir.path()).filePath(QStringLiteral("bench.ftp"));
  {
    QByteArray text = "NUMVARIABLE N\r\n";
    for (qint64 i = 1; i < statements; ++i) text += "LET N = 1\r\n";
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 2;
  }
  const QString runner = QStringLiteral(VX_PROGRAM_FOLDER "/Vxexec.exe");
  const std::string runnerPath = runner.toStdString();
  const std::string scriptPath = script.toStdString();

  std::vector<double> ratios, panelTimes, aloneTimes, nullTimes;
  for (int round = 0; round < Rounds(); ++round) {
    // Alternating which goes first, so that a change of load falls on both.
    double panel = 0;
    if (round % 2 == 0) panel = InPanel(platform, prompter, runner, script, statements);
    const double alone = Alone(runnerPath, scriptPath, true);
    if (round % 2 != 0) panel = InPanel(platform, prompter, runner, script, statements);
    nullTimes.push_back(Alone(runnerPath, scriptPath, false));
    ratios.push_back(panel / alone);
    panelTimes.push_back(panel);
    aloneTimes.push_back(alone);
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2];
  std::printf(
      "%lld statements: panel %.2f s against the runner alone %.2f s (medians); output on "
      "/dev/null %.2f s\n"
      "ratio min %.2f / median %.2f / max %.2f  (bound 1.50) %s\n",
      statements, Median(panelTimes), Median(aloneTimes), Median(nullTimes), ratios.front(), median,
      ratios.back(), median <= 1.5 ? "ok" : "OVER");
  return median <= 1.5 ? 0 : 1;
}
