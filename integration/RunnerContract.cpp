#include "integration/RunnerContract.h"

#include "script/LogName.h"

QString RunnerPath(const QString& programFolder) {
  return programFolder + QStringLiteral("Vxexec.exe");
}

QString RunCommandLine(const QString& runner, const QString& script) {
  return QLatin1Char('"') + runner + QStringLiteral("\" \"") + script + QLatin1Char('"');
}

QStringList RunArguments(const QString& script) { return {script}; }

QStringList WatchedRunArguments(const QString& script) {
  return QStringList{QStringLiteral("--log-format"), QStringLiteral("json")} + RunArguments(script);
}

QString OpenCommand(const QString& runner) {
  return QLatin1Char('"') + runner + QStringLiteral("\" \"%1\"");
}

QString LogNameOf(const QString& scriptPath) {
  return QString::fromStdString(ScriptLogName(scriptPath.toStdString()));
}
