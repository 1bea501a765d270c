#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QProcess>
#include <functional>
#include <vector>

#include "platform/DesktopFileTypes.h"
#include "platform/Platform.h"

// A program folder and settings folder of the test's own, scripted dial-up entries, and a record
// of the processes and documents the program asked for.
class FakePlatform : public Platform {
 public:
  QString programFolder;
  QString settingsFolder;
  QString dataHome;
  QString configHome;
  QList<FileTypeRegistration> fileTypes;  // registered, in order
  QStringList dialEntries;
  QList<QPair<QString, QStringList>> started;
  QList<QUrl> opened;
  bool startSucceeds = true;
  bool openSucceeds = true;
  // Starts the programs for real, as the Linux platform does, and reports whether they started.
  bool startsProcesses = false;
  QMap<QString, DialEntryLogin> dialLogins;  // by entry; an entry not in it is an error
  bool hasDialService = true;
  QMap<QString, QString> keyring;
  bool keyringAnswers = true;
  // When set, keyring calls wait, in order, until AnswerKeyring(); otherwise they answer at once.
  bool keyringWaits = false;
  std::vector<std::function<void()>> keyringCalls;
  int keyringWrites = 0;
  void AnswerKeyring() {
    auto calls = std::move(keyringCalls);
    keyringCalls.clear();
    for (auto& call : calls) call();
  }

  // The program folder and the settings folder inside a test's own folder.
  void PlaceIn(const QString& folder) {
    programFolder = folder + QLatin1Char('/');
    settingsFolder = folder + QStringLiteral("/config");
    dataHome = folder + QStringLiteral("/data");
    configHome = folder + QStringLiteral("/xdg-config");
  }

  QString ProgramFolder() const override { return programFolder; }
  QString SettingsFolder() const override { return settingsFolder; }
  QStringList DialEntryNames() const override { return dialEntries; }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    started.append({program, arguments});
    if (startsProcesses) return QProcess::startDetached(program, arguments);
    return startSucceeds;
  }
  QString ProgramFile() const override { return programFolder + QStringLiteral("Vornex"); }
  QString DataHome() const override { return dataHome; }
  QString ConfigHome() const override { return configHome; }
  // Writes the desktop's files for real, in the test's own folders.
  void RegisterFileType(const FileTypeRegistration& type) override {
    fileTypes.append(type);
    DesktopFileTypes(dataHome, configHome).Register(type);
  }
  void UnregisterFileType(const FileTypeRegistration& type) override {
    DesktopFileTypes(dataHome, configHome).Unregister(type);
  }
  DialEntryLogin LookUpDialEntry(const QString& name) const override {
    if (!hasDialService) return {};
    return dialLogins.value(name, DialEntryLogin{DialEntryLogin::Status::Error, {}, {}});
  }
  void ReadSecret(const QString& key, SecretRead done) override {
    Keyring([this, key, done = std::move(done)] {
      if (!keyringAnswers || !keyring.contains(key)) return done(std::nullopt);
      done(keyring.value(key));
    });
  }
  void WriteSecret(const QString& key, const QString& secret, SecretWritten done = {}) override {
    ++keyringWrites;
    Keyring([this, key, secret, done = std::move(done)] {
      const bool kept = keyringAnswers;
      if (kept && secret.isEmpty()) keyring.remove(key);
      if (kept && !secret.isEmpty()) keyring.insert(key, secret);
      if (done) done(kept);
    });
  }
  void OpenDocument(const QUrl& url, std::function<void()> otherwise = {}) override {
    opened.append(url);
    if (!openSucceeds && otherwise) otherwise();
  }

 private:
  void Keyring(std::function<void()> call) {
    if (keyringWaits) {
      keyringCalls.push_back(std::move(call));
    } else {
      call();
    }
  }
};
