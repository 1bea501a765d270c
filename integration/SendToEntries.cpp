#include "integration/SendToEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/DesktopEntry.h"
#include "platform/PlatformError.h"
#include "platform/SaveFile.h"
#include "std/StripQuotes.h"

namespace {

constexpr QLatin1String kSuffix(".desktop");
constexpr QLatin1String kMirrorPrefix("Quaylink-");

QString WithoutQuotes(const QString& path) {
  return QString::fromStdString(StripQuotes(path.toStdString()));
}

QString ExecLine(const SendToEntry& entry) {
  return ExecValue({entry.launcher}, QStringLiteral("%F"));
}

QString MenuName(const SendToEntry& entry) {
  return EscapeDesktopValue(WithoutDirectionControls(entry.description));
}

QString Stem(const QString& fileName) {
  return fileName.endsWith(kSuffix, Qt::CaseInsensitive) ? fileName.chopped(kSuffix.size())
                                                         : fileName;
}

// The mirrors of an entry, named after its file's stem.
QStringList MirrorFiles(const SendToFolders& folders, const QString& stem) {
  return {QDir(folders.thunar).filePath(kMirrorPrefix + stem + kSuffix),
          QDir(folders.kde).filePath(kMirrorPrefix + stem + kSuffix),
          QDir(folders.nautilus).filePath(stem)};
}

// Characters a stem keeps besides letters and digits.
bool KeptInStem(QChar c) {
  if (c.isLetterOrNumber()) return true;
  return QStringView(u" _-.,+=@").contains(c);
}

void WriteWhole(const QString& path, const QString& text, bool executable) {
  SaveFileWhole(path, text.toUtf8(), executable);
}

}  // namespace

SendToFolders SendToFoldersIn(const QString& dataHome) {
  const QDir home(dataHome);
  const QString applications = home.filePath(QStringLiteral("applications"));
  return {applications, QDir(applications).filePath(QStringLiteral("Quaylink")),
          home.filePath(QStringLiteral("Thunar/sendto")),
          home.filePath(QStringLiteral("kio/servicemenus")),
          home.filePath(QStringLiteral("nautilus/scripts/Quaylink"))};
}

QString SendToComment(const QString& description, const QString& scriptPath) {
  return description + QStringLiteral(" [") + WithoutQuotes(scriptPath) + QLatin1Char(']');
}

QString SendToScriptKey(const QString& scriptPath) { return WithoutQuotes(scriptPath); }

bool BelongsToScript(const SendToEntry& entry, const QString& scriptPath) {
  const QString key = SendToScriptKey(scriptPath);
  if (entry.script) return *entry.script == key;
  return entry.comment == SendToComment(entry.description, key);
}

QString SendToLauncherProblem(const QString& launcher) {
  try {
    ExecValue({launcher}, QStringLiteral("%F"));
    return {};
  } catch (const PlatformError& e) {
    return e.Message();
  }
}

QString SendToFileStem(const QString& description) {
  QString stem;
  for (const QChar c : description) stem += KeptInStem(c) ? c : QLatin1Char('_');
  if (stem.startsWith(QLatin1Char('.')) || stem.startsWith(QLatin1Char('-'))) {
    stem.prepend(QLatin1Char('_'));
  }
  return stem;
}

QString SendToDescriptionProblem(const QString& description) {
  if (description.isEmpty() || description == QLatin1String(".") ||
      description == QLatin1String("..")) {
    return QStringLiteral(
               "\"%1\" cannot name a menu item.\n\nPlease give a description that is "
               "not empty, \".\" or \"..\".")
        .arg(description);
  }
  if (SendToFileStem(description).toUtf8().size() > kLongestSendToStem) {
    return QStringLiteral(
               "The description is too long to name the menu item's files (%1 bytes "
               "at most).\n\nPlease give a shorter one.")
        .arg(kLongestSendToStem);
  }
  return {};
}

QString SendToEntryFileName(const QString& description) {
  return SendToFileStem(description) + kSuffix;
}

QStringList SendToEntryFiles(const SendToFolders& folders) {
  QStringList files;
  const QDir dir(folders.entries);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    if (name.endsWith(kSuffix, Qt::CaseInsensitive)) files << name;
  }
  return files;
}

std::optional<SendToEntry> ReadSendToEntry(const SendToFolders& folders, const QString& fileName) {
  QFile file(QDir(folders.entries).filePath(fileName));
  // An entry is a small file; a large or special one is no entry of ours.
  constexpr qint64 kLargestEntry = 64 << 10;
  if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.read(kLargestEntry + 1);
  if (bytes.size() > kLargestEntry) return std::nullopt;
  const std::optional<DesktopEntryKeys> keys = ParseDesktopEntry(QString::fromUtf8(bytes));
  if (!keys) return std::nullopt;
  const std::optional<QStringList> exec = SplitExecLine(keys->exec);
  if (!exec || exec->isEmpty()) return std::nullopt;
  return SendToEntry{keys->name.isEmpty() ? Stem(fileName) : keys->name, keys->comment,
                     exec->front(), keys->path, keys->vornexScript};
}

namespace {

// The desktop entry of the set; `hidden` keeps it out of application menus.
QString EntryText(const SendToEntry& entry, bool hidden) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Version=1.0\n"
             "Name=%1\n"
             "Comment=%2\n"
             "Exec=%3\n"
             "TryExec=%4\n"
             "Path=%5\n"
             "Terminal=false\n")
             .arg(MenuName(entry), EscapeDesktopValue(entry.comment), ExecLine(entry),
                  EscapeDesktopValue(entry.launcher), EscapeDesktopValue(entry.workingFolder)) +
         (entry.script ? QStringLiteral("X-Vornex-Script=") + EscapeDesktopValue(*entry.script) +
                             QLatin1Char('\n')
                       : QString()) +
         (hidden ? QStringLiteral("NoDisplay=true\n") : QString());
}

}  // namespace

QString SendToDesktopEntryText(const SendToEntry& entry) {
  // No MimeType: an entry for a type could become the desktop's default for it, and a double
  // click on any such file would then send it.
  return EntryText(entry, true);
}

QString SendToThunarText(const SendToEntry& entry) {
  // Thunar offers a "Send To" entry without MimeType for every file.
  return EntryText(entry, false);
}

QString SendToServiceMenuText(const SendToEntry& entry) {
  // "all/allfiles" is every file for KDE 5, "application/octet-stream" for KDE 6.
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Service\n"
             "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
             "MimeType=all/allfiles;application/octet-stream;\n"
             "Actions=send;\n"
             "X-KDE-Submenu=Send To\n"
             "Comment=%1\n"
             "TryExec=%2\n"
             "\n"
             "[Desktop Action send]\n"
             "Name=%3\n"
             "Exec=%4\n")
      .arg(EscapeDesktopValue(entry.comment), EscapeDesktopValue(entry.launcher), MenuName(entry),
           ExecLine(entry));
}

QString SendToNautilusScriptText(const SendToEntry& entry) {
  // Single quotes keep every character of the path as it is; a quote in it ends them, is
  // written escaped, and opens them again.
  QString quoted = entry.launcher;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QStringLiteral("#!/bin/sh\nexec '%1' \"$@\"\n").arg(quoted);
}

void WriteSendToEntry(const SendToFolders& folders, const SendToEntry& entry) {
  // Every text is made before any file is written: a launcher that cannot be named writes none.
  const QString desktopEntry = SendToDesktopEntryText(entry);
  const QString thunar = SendToThunarText(entry);
  const QString serviceMenu = SendToServiceMenuText(entry);
  WriteWhole(QDir(folders.entries).filePath(SendToEntryFileName(entry.description)), desktopEntry,
             false);
  const QStringList mirrors = MirrorFiles(folders, SendToFileStem(entry.description));
  WriteWhole(mirrors[0], thunar, false);
  // KDE runs service menus of the user's own folder only when they are executable.
  WriteWhole(mirrors[1], serviceMenu, true);
  WriteWhole(mirrors[2], SendToNautilusScriptText(entry), true);
}

bool DeleteSendToEntry(const SendToFolders& folders, const QString& fileName) {
  for (const QString& mirror : MirrorFiles(folders, Stem(fileName))) QFile::remove(mirror);
  const QString path = QDir(folders.entries).filePath(fileName);
  return QFile::remove(path) || !QFileInfo::exists(path);
}
