#pragma once

#include <QList>
#include <QPair>
#include <QProcess>

#include "platform/Platform.h"

// A program folder and settings folder of the test's own, scripted dial-up entries, and a record
// of the processes and documents the program asked for.
class FakePlatform : public Platform {
 public:
  QString programFolder;
  QString settingsFolder;
  QStringList dialEntries;
  QList<QPair<QString, QStringList>> started;
  QList<QUrl> opened;
  bool startSucceeds = true;
  bool openSucceeds = true;
  // Starts the programs for real, as the Linux platform does, and reports whether they started.
  bool startsProcesses = false;

  // The program folder and the settings folder inside a test's own folder.
  void PlaceIn(const QString& folder) {
    programFolder = folder + QLatin1Char('/');
    settingsFolder = folder + QStringLiteral("/config");
  }

  QString ProgramFolder() const override { return programFolder; }
  QString SettingsFolder() const override { return settingsFolder; }
  QStringList DialEntryNames() const override { return dialEntries; }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    started.append({program, arguments});
    if (startsProcesses) return QProcess::startDetached(program, arguments);
    return startSucceeds;
  }
  bool OpenDocument(const QUrl& url) override {
    opened.append(url);
    return openSucceeds;
  }
};
