#include "integration/RunnerContract.h"

QString RunnerPath(const QString& programFolder) {
  return programFolder + QStringLiteral("Vxexec.exe");
}

QString RunCommandLine(const QString& runner, const QString& script) {
  return QLatin1Char('"') + runner + QStringLiteral("\" \"") + script + QLatin1Char('"');
}

QStringList RunArguments(const QString& script) { return {script}; }

QString OpenCommand(const QString& runner) {
  return QLatin1Char('"') + runner + QStringLiteral("\" \"%1\"");
}

QString LogNameOf(const QString& scriptPath) {
  const qsizetype nameStart = std::max(scriptPath.lastIndexOf(QLatin1Char('/')),
                                       scriptPath.lastIndexOf(QLatin1Char('\\'))) +
                              1;
  const qsizetype dot = scriptPath.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot >= nameStart ? scriptPath.left(dot) : scriptPath;
  return stem + QStringLiteral(".History.Txt");
}
