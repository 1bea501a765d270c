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
// How long the program's end waits for keyring calls still under way.
constexpr int kKeychainFinishMs = 5000;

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

QString LinuxPlatform::ConfigHome() const {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void LinuxPlatform::RegisterFileType(const FileTypeRegistration& type) {
  DesktopFileTypes(DataHome(),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .Register(type);
}

void LinuxPlatform::UnregisterFileType(const FileTypeRegistration& type) {
  DesktopFileTypes(DataHome(),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .Unregister(type);
}

DialEntryLogin LinuxPlatform::LookUpDialEntry(const QString& name) const {
  return PppPeerLogin(m_peersFolder, name);
}

// QtKeychain carries out the jobs of a program one after another, in the order they were
// started, and talks to the keyring asynchronously over D-Bus: nothing here waits for it.
void LinuxPlatform::Track(QKeychain::Job* job) {
  ++*m_jobsUnderWay;
  QObject::connect(job, &QKeychain::Job::finished, job, [count = m_jobsUnderWay] { --*count; });
  job->start();
}

void LinuxPlatform::ReadSecret(const QString& key, SecretRead done) {
  auto* job = new QKeychain::ReadPasswordJob(kKeychainService);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
    if (!done) return;
    if (job->error() == QKeychain::NoError) {
      done(job->textData());
    } else {
      done(std::nullopt);
    }
  });
  Track(job);
}

void LinuxPlatform::WriteSecret(const QString& key, const QString& secret, SecretWritten done) {
  QKeychain::Job* job = nullptr;
  if (secret.isEmpty()) {
    job = new QKeychain::DeletePasswordJob(kKeychainService);
  } else {
    auto* write = new QKeychain::WritePasswordJob(kKeychainService);
    write->setTextData(secret);
    job = write;
  }
  job->setKey(key);
  const bool removing = secret.isEmpty();
  QObject::connect(job, &QKeychain::Job::finished, job, [job, removing, done = std::move(done)] {
    if (!done) return;
    done(job->error() == QKeychain::NoError ||
         (removing && job->error() == QKeychain::EntryNotFound));
  });
  Track(job);
}

LinuxPlatform::~LinuxPlatform() {
  if (*m_jobsUnderWay == 0 || QCoreApplication::instance() == nullptr) return;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, &loop, [this, &loop] {
    if (*m_jobsUnderWay == 0) loop.quit();
  });
  check.start(10);
  QTimer::singleShot(kKeychainFinishMs, &loop, &QEventLoop::quit);
  loop.exec();
}
