#include "editor/ScriptDocument.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

#include "editor/WriteScript.h"
#include "platform/PlatformError.h"

namespace {

// The program that wrote a recovery file, told by its executable: a process of that number
// running another program (the number used again after a restart) keeps nothing.
QString OwnExecutable() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

bool KeptByRunningEditor(qint64 pid, const QString& executable) {
  if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
  return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)) == executable;
}

// The recovery file's companion: what the text belongs to and who keeps it, one value a line.
constexpr const char* kAboutSuffix = ".about";
constexpr const char* kTextSuffix = ".ftp";

}  // namespace

FileIdentity FileIdentity::Of(const QString& path) {
  FileIdentity id;
  struct stat st {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return id;
  id.exists = true;
  id.size = static_cast<qint64>(st.st_size);
  id.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  id.inode = static_cast<quint64>(st.st_ino);
  id.device = static_cast<quint64>(st.st_dev);
  return id;
}

ScriptDocument::ScriptDocument(QString recoveryFolder, int delayMs, QObject* parent)
    : QObject(parent), m_recoveryFolder(std::move(recoveryFolder)) {
  m_recoveryTimer.setSingleShot(true);
  m_recoveryTimer.setInterval(delayMs);
  connect(&m_recoveryTimer, &QTimer::timeout, this, &ScriptDocument::WriteRecoveryNow);
  m_settle.setSingleShot(true);
  m_settle.setInterval(100);
  connect(&m_settle, &QTimer::timeout, this, &ScriptDocument::FileEvent);
  connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_settle.start(); });
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
}

ScriptDocument::~ScriptDocument() = default;

void ScriptDocument::Attach(const QString& path) {
  // The unsaved text of the document before belongs to that document; a new file starts afresh.
  if (path != m_path) DropRecovery();
  m_path = path;
  m_known = FileIdentity::Of(path);
  m_reported = false;
  m_otherVersionKept = false;
  Watch();
}

void ScriptDocument::Watch() {
  if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
  if (!m_watcher.directories().isEmpty()) m_watcher.removePaths(m_watcher.directories());
  if (m_path.isEmpty()) return;
  // The folder too: a program that writes a new file and renames it over the old one replaces
  // the watched file, which the watch on the file alone would lose.
  m_watcher.addPath(QFileInfo(m_path).absolutePath());
  if (QFileInfo::exists(m_path)) m_watcher.addPath(m_path);
}

bool ScriptDocument::DiffersOnDisk() const {
  return !m_path.isEmpty() && FileIdentity::Of(m_path) != m_known;
}

bool ScriptDocument::GoneFromDisk() const {
  return !m_path.isEmpty() && m_known.exists && !FileIdentity::Of(m_path).exists;
}

void ScriptDocument::FileEvent() {
  // A replaced file is watched again under its name.
  if (!m_path.isEmpty() && QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path)) {
    m_watcher.addPath(m_path);
  }
  if (!DiffersOnDisk()) {
    m_reported = false;
    return;
  }
  if (m_reported) return;
  m_reported = true;
  emit changedOnDisk();
}

QString ScriptDocument::RecoveryBase() const {
  const QByteArray key =
      QCryptographicHash::hash(m_path.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return QDir(m_recoveryFolder)
      .filePath(QStringLiteral("%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QString::fromLatin1(key)));
}

void ScriptDocument::SetChanged(bool changed) {
  m_changed = changed;
  if (!changed) {
    DropRecovery();
  } else if (m_textSource) {
    Edited(m_textSource);
  }
}

void ScriptDocument::Edited(std::function<QStringList()> lines) {
  m_lines = std::move(lines);
  // Written within the delay of an edit, however long the typing goes on.
  if (!m_recoveryTimer.isActive()) m_recoveryTimer.start();
}

void ScriptDocument::WriteRecoveryNow() {
  m_recoveryTimer.stop();
  if (!m_lines) return;
  const QStringList lines = std::exchange(m_lines, {})();
  const QString base = RecoveryBase();
  if (!m_recoveryWrittenFor.isEmpty() && m_recoveryWrittenFor != base) DropRecovery();
  QDir().mkpath(m_recoveryFolder);
  QFile::setPermissions(m_recoveryFolder,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  try {
    // As the script is written: passwords scrambled, the old copy whole until the new is in place.
    WriteScriptLines(base + QLatin1String(kTextSuffix), lines);
  } catch (const PlatformError&) {
    return;  // a character the code page cannot hold: the copy before stays
  }
  QSaveFile about(base + QLatin1String(kAboutSuffix));
  if (about.open(QIODevice::WriteOnly)) {
    about.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                OwnExecutable().toUtf8() + '\n' + m_path.toUtf8() + '\n');
    about.commit();
  }
  // Owner-only, as their folder is: the text may name hosts and users.
  for (const char* suffix : {kTextSuffix, kAboutSuffix}) {
    QFile::setPermissions(base + QLatin1String(suffix),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  m_recoveryWrittenFor = base;
}

void ScriptDocument::DropRecovery() {
  m_recoveryTimer.stop();
  m_lines = {};
  if (m_recoveryWrittenFor.isEmpty()) return;
  QFile::remove(m_recoveryWrittenFor + QLatin1String(kAboutSuffix));
  QFile::remove(m_recoveryWrittenFor + QLatin1String(kTextSuffix));
  m_recoveryWrittenFor.clear();
}

std::vector<RecoveredText> ScriptDocument::FindRecoveries(
    const QString& folder, const std::optional<QString>& scriptPath) {
  std::vector<RecoveredText> found;
  const QDir dir(folder);
  const QStringList abouts =
      dir.entryList({QStringLiteral("*") + QLatin1String(kAboutSuffix)}, QDir::Files, QDir::Name);
  for (const QString& name : abouts) {
    const QString about = dir.filePath(name);
    QFile f(about);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> fields = f.read(64 * 1024).split('\n');
    if (fields.size() < 3) continue;
    if (KeptByRunningEditor(fields[0].toLongLong(), QString::fromUtf8(fields[1]))) continue;
    RecoveredText r;
    r.scriptPath = QString::fromUtf8(fields[2]);
    if (scriptPath && r.scriptPath != *scriptPath) continue;
    r.file = about.left(about.size() - static_cast<qsizetype>(std::strlen(kAboutSuffix))) +
             QLatin1String(kTextSuffix);
    try {
      const QString text = ReadScriptText(r.file);
      if (!text.isEmpty()) r.lines = text.split(QLatin1Char('\n'));
    } catch (const std::exception&) {
      continue;
    }
    found.push_back(std::move(r));
  }
  return found;
}

void ScriptDocument::RemoveRecovery(const RecoveredText& recovery) {
  QFile::remove(recovery.file);
  QFile::remove(
      recovery.file.left(recovery.file.size() - static_cast<qsizetype>(std::strlen(kTextSuffix))) +
      QLatin1String(kAboutSuffix));
}
