#include "platform/LinuxPlatform.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "platform/DesktopFileTypes.h"
#include "platform/PppPeers.h"

namespace {

const QString kKeychainService = QStringLiteral("Vornex Textorin");
// A keyring that does not answer within this time counts as absent.
constexpr int kKeychainWaitMs = 10000;

// Runs a keychain job to its end; false when it failed or no keyring answered in time.
bool Finish(QKeychain::Job& job) {
  job.setAutoDelete(false);
  QEventLoop loop;
  bool done = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&done, &loop] {
    done = true;
    loop.quit();
  });
  QTimer::singleShot(kKeychainWaitMs, &loop, &QEventLoop::quit);
  job.start();
  if (!done) loop.exec();
  return done && job.error() == QKeychain::NoError;
}

}  // namespace

LinuxPlatform::LinuxPlatform(QString peersFolder) : m_peersFolder(std::move(peersFolder)) {}

QString LinuxPlatform::ProgramFolder() const {
  return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString LinuxPlatform::SettingsFolder() const {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QStringList LinuxPlatform::DialEntryNames() const { return PppPeerNames(m_peersFolder); }

bool LinuxPlatform::StartDetached(const QString& program, const QStringList& arguments) {
  return QProcess::startDetached(program, arguments);
}

void LinuxPlatform::OpenDocument(const QUrl& url, std::function<void()> otherwise) {
  // xdg-open says when the desktop has no handler or the handler failed at once; Qt's own call
  // only says whether it could ask. Neither is waited for: the window goes on at once.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url) && otherwise) otherwise();
    return;
  }
  auto* process = new QProcess(qApp);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto fallBack = std::make_shared<std::function<void()>>(std::move(otherwise));
  QObject::connect(process, &QProcess::errorOccurred, process,
                   [process, fallBack](QProcess::ProcessError error) {
                     if (error != QProcess::FailedToStart) return;
                     if (*fallBack) (*fallBack)();
                     process->deleteLater();
                   });
  // A handler that keeps xdg-open waiting has started: the document is open.
  QObject::connect(process, &QProcess::finished, process,
                   [process, fallBack](int code, QProcess::ExitStatus status) {
                     if ((status != QProcess::NormalExit || code != 0) && *fallBack) (*fallBack)();
                     process->deleteLater();
                   });
  process->start(opener, {url.toString()});
}

QString LinuxPlatform::ProgramFile() const { return QCoreApplication::applicationFilePath(); }

QString LinuxPlatform::DataHome() const {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

void LinuxPlatform::RegisterFileType(const FileTypeRegistration& type) {
  DesktopFileTypes(DataHome(),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .Register(type);
}

DialEntryLogin LinuxPlatform::LookUpDialEntry(const QString& name) const {
  return PppPeerLogin(m_peersFolder, name);
}

std::optional<QString> LinuxPlatform::ReadSecret(const QString& key) {
  QKeychain::ReadPasswordJob job(kKeychainService);
  job.setKey(key);
  if (!Finish(job)) return std::nullopt;
  return job.textData();
}

bool LinuxPlatform::WriteSecret(const QString& key, const QString& secret) {
  if (secret.isEmpty()) {
    QKeychain::DeletePasswordJob job(kKeychainService);
    job.setKey(key);
    return Finish(job) || job.error() == QKeychain::EntryNotFound;
  }
  QKeychain::WritePasswordJob job(kKeychainService);
  job.setKey(key);
  job.setTextData(secret);
  return Finish(job);
}
