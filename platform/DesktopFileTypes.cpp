#include "platform/DesktopFileTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <utility>

#include "platform/DesktopEntry.h"
#include "platform/PlatformError.h"
#include "platform/SaveFile.h"

namespace {

// The type name in lower case, every run of other characters than letters and digits one "-".
QString Slug(const QString& name) {
  QString slug;
  for (const QChar c : name.toLower()) {
    if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
        (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
      slug += c;
    } else if (!slug.endsWith(QLatin1Char('-'))) {
      slug += QLatin1Char('-');
    }
  }
  while (slug.endsWith(QLatin1Char('-'))) slug.chop(1);
  while (slug.startsWith(QLatin1Char('-'))) slug.remove(0, 1);
  return slug.isEmpty() ? QStringLiteral("type") : slug;
}

// Runs a database tool when the machine has it, waiting for it (so that a query right after the
// registration sees the new type); its messages are not shown.
void Refresh(const char* tool, const QString& folder) {
  const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
  if (program.isEmpty()) return;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, {folder});
  if (process.waitForStarted(5000)) process.waitForFinished(30000);
}

// The Exec value of an open command: the file opened ("%f") goes last.
QString ExecLine(const QStringList& command) {
  QStringList arguments;
  bool file = false;
  for (qsizetype i = 0; i < command.size(); ++i) {
    if (i > 0 && command[i] == FileTypeRegistration::kOpenedFile) {
      file = true;
    } else {
      arguments << command[i];
    }
  }
  return ExecValue(arguments, file ? QStringLiteral("%f") : QString());
}

QString EntryText(const QString& name, const QString& comment, const QStringList& command,
                  const QString& mimeType, const QString& iconName) {
  QString text = QStringLiteral(
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.0\n"
                     "Name=%1\n"
                     "Comment=%2\n"
                     "Exec=%3\n"
                     "Terminal=false\n"
                     "NoDisplay=true\n"
                     "MimeType=%4;\n")
                     .arg(EscapeDesktopValue(WithoutDirectionControls(name)),
                          EscapeDesktopValue(comment), ExecLine(command), mimeType);
  if (!iconName.isEmpty()) text += QStringLiteral("Icon=%1\n").arg(EscapeDesktopValue(iconName));
  return text;
}

void RemoveFile(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) {
    throw PlatformError(QStringLiteral("Cannot remove \"%1\":\n%2").arg(path, file.errorString()));
  }
}

QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Creates or replaces a symbolic link, whole: made under a name of its own, then renamed.
void PlaceLink(const QString& target, const QString& link) {
  QDir().mkpath(QFileInfo(link).absolutePath());
  const QString fresh = link + QStringLiteral(".new");
  QFile::remove(fresh);
  if (!QFile::link(target, fresh) ||
      std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) != 0) {
    QFile::remove(fresh);
    throw PlatformError(
        QStringLiteral("Cannot write the link \"%1\" to \"%2\".").arg(link, target));
  }
}

}  // namespace

QString DesktopFileTypes::ProgramLink(const QString& program) const {
  return QDir(m_dataHome).filePath(QStringLiteral("vornex/")) + QFileInfo(program).fileName();
}

QStringList DesktopFileTypes::OnExecLine(const QStringList& command) const {
  if (command.isEmpty() || IsBareExecArgument(command.front())) return command;
  const QString program = command.front();
  const QString link = ProgramLink(program);
  // Qt has lost the bytes of such a name: not even a link can lead to it.
  if (HoldsLostBytes(program)) {
    throw PlatformError(QStringLiteral("\"%1\" cannot be written in a desktop entry: its name is "
                                       "not UTF-8 text.\n\nPlease move the program to a folder "
                                       "with a UTF-8 name.")
                            .arg(program));
  }
  if (!ExecArgumentProblem(program).isEmpty() || IsBareExecArgument(link)) {
    QStringList linked = command;
    linked.front() = link;
    return linked;
  }
  return command;
}

DesktopFileTypes::DesktopFileTypes(QString dataHome, QString configHome)
    : m_dataHome(std::move(dataHome)), m_configHome(std::move(configHome)) {}

QString DesktopFileTypes::MimeType(const QString& typeName) {
  return QStringLiteral("application/x-") + Slug(typeName);
}

QString DesktopFileTypes::DesktopFileName(const QString& typeName) {
  return QStringLiteral("vornex-") + Slug(typeName) + QStringLiteral(".desktop");
}

QString DesktopFileTypes::EditorDesktopFileName(const QString& typeName) {
  return QStringLiteral("vornex-") + Slug(typeName) + QStringLiteral("-edit.desktop");
}

QString DesktopFileTypes::IconName(const QString& iconFile) {
  return Slug(QFileInfo(iconFile).completeBaseName());
}

QString DesktopFileTypes::MimePackageText(const FileTypeRegistration& type,
                                          const QString& iconName) {
  QString text = QStringLiteral(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                     "  <mime-type type=\"%1\">\n"
                     "    <comment>%2</comment>\n")
                     .arg(MimeType(type.typeName), type.description.toHtmlEscaped());
  if (!type.parentType.isEmpty()) {
    text +=
        QStringLiteral("    <sub-class-of type=\"%1\"/>\n").arg(type.parentType.toHtmlEscaped());
  }
  if (!iconName.isEmpty()) {
    text += QStringLiteral("    <icon name=\"%1\"/>\n").arg(iconName.toHtmlEscaped());
  }
  text += QStringLiteral("    <glob pattern=\"*%1\"/>\n  </mime-type>\n</mime-info>\n")
              .arg(type.extension.toHtmlEscaped());
  return text;
}

QString DesktopFileTypes::DesktopEntryText(const FileTypeRegistration& type,
                                           const QString& iconName) {
  QString name = type.openerName;
  if (name.isEmpty()) {
    name =
        type.openCommand.isEmpty() ? type.typeName : QFileInfo(type.openCommand.front()).fileName();
  }
  return EntryText(name, type.description, type.openCommand, MimeType(type.typeName), iconName);
}

QString DesktopFileTypes::EditorEntryText(const FileTypeRegistration& type,
                                          const QString& iconName) {
  return EntryText(type.editorName, type.description, type.editCommand, MimeType(type.typeName),
                   iconName);
}

QString DesktopFileTypes::WithoutDefaultApplication(const QString& mimeApps,
                                                    const QString& mimeType,
                                                    const QString& desktopFile) {
  QStringList lines = mimeApps.split(QLatin1Char('\n'));
  bool inDefaults = false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (line.startsWith(QLatin1Char('['))) {
      inDefaults = line == QLatin1String("[Default Applications]");
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (!inDefaults || equals <= 0 || line.left(equals).trimmed() != mimeType) continue;
    QStringList apps = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!apps.removeAll(desktopFile)) continue;
    if (apps.isEmpty()) {
      lines.removeAt(i--);
    } else {
      lines[i] = mimeType + QLatin1Char('=') + apps.join(QLatin1Char(';'));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

QString DesktopFileTypes::WithDefaultApplication(const QString& mimeApps, const QString& mimeType,
                                                 const QString& desktopFile) {
  QStringList lines = mimeApps.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString entry = mimeType + QLatin1Char('=') + desktopFile;
  const QLatin1String group("[Default Applications]");
  qsizetype groupAt = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed() == group) {
      groupAt = i;
      break;
    }
  }
  if (groupAt < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << group << entry;
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
  }
  qsizetype i = groupAt + 1;
  for (; i < lines.size() && !lines[i].trimmed().startsWith(QLatin1Char('[')); ++i) {
    const qsizetype equals = lines[i].indexOf(QLatin1Char('='));
    if (equals > 0 && lines[i].left(equals).trimmed() == mimeType) {
      lines[i] = entry;
      return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
  }
  // After the group's last key, before the blank lines that end it.
  while (i > groupAt + 1 && lines[i - 1].trimmed().isEmpty()) --i;
  lines.insert(i, entry);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void DesktopFileTypes::Register(const FileTypeRegistration& given) const {
  // A program whose path would need quotes, or cannot be written at all, is started through a
  // link of a plain name, so that every reader of the entry (xdg-open's shell too) runs it.
  FileTypeRegistration type = given;
  type.openCommand = OnExecLine(given.openCommand);
  type.editCommand = OnExecLine(given.editCommand);
  const QString iconName = type.iconFile.isEmpty() ? QString() : IconName(type.iconFile);
  // The texts first: nothing is written for a command that cannot be.
  const QString openerText = DesktopEntryText(type, iconName);
  const QString editorText =
      type.editCommand.isEmpty() ? QString() : EditorEntryText(type, iconName);
  for (const auto& [before, after] : {std::pair(&given.openCommand, &type.openCommand),
                                      std::pair(&given.editCommand, &type.editCommand)}) {
    if (*before != *after) PlaceLink(before->front(), after->front());
  }
  const QDir data(m_dataHome);
  if (!type.iconFile.isEmpty()) {
    QFile icon(type.iconFile);
    if (!icon.open(QIODevice::ReadOnly)) {
      throw PlatformError(QStringLiteral("Cannot read the icon \"%1\":\n%2")
                              .arg(type.iconFile, icon.errorString()));
    }
    const QByteArray bytes = icon.readAll();
    const QString suffix = QLatin1Char('.') + QFileInfo(type.iconFile).suffix().toLower();
    for (const char* context : {"mimetypes", "apps"}) {
      SaveFileWhole(data.filePath(QStringLiteral("icons/hicolor/scalable/%1/%2%3")
                                      .arg(QLatin1String(context), iconName, suffix)),
                    bytes);
    }
  }
  const QString mimeFolder = data.filePath(QStringLiteral("mime"));
  SaveFileWhole(QDir(mimeFolder)
                    .filePath(QStringLiteral("packages/vornex-") + Slug(type.typeName) +
                              QStringLiteral(".xml")),
                MimePackageText(type, iconName).toUtf8());
  const QString applications = data.filePath(QStringLiteral("applications"));
  const QString desktopFile = DesktopFileName(type.typeName);
  SaveFileWhole(QDir(applications).filePath(desktopFile), openerText.toUtf8());
  if (!type.editCommand.isEmpty()) {
    SaveFileWhole(QDir(applications).filePath(EditorDesktopFileName(type.typeName)),
                  editorText.toUtf8());
  }
  const QString mimeApps = QDir(m_configHome).filePath(QStringLiteral("mimeapps.list"));
  SaveFileWhole(
      mimeApps,
      WithDefaultApplication(ReadText(mimeApps), MimeType(type.typeName), desktopFile).toUtf8());
  Refresh("update-mime-database", mimeFolder);
  Refresh("update-desktop-database", applications);
}

void DesktopFileTypes::Unregister(const FileTypeRegistration& type) const {
  const QDir data(m_dataHome);
  if (!type.iconFile.isEmpty()) {
    const QString suffix = QLatin1Char('.') + QFileInfo(type.iconFile).suffix().toLower();
    for (const char* context : {"mimetypes", "apps"}) {
      RemoveFile(data.filePath(QStringLiteral("icons/hicolor/scalable/%1/%2%3")
                                   .arg(QLatin1String(context), IconName(type.iconFile), suffix)));
    }
  }
  const QString mimeFolder = data.filePath(QStringLiteral("mime"));
  RemoveFile(QDir(mimeFolder)
                 .filePath(QStringLiteral("packages/vornex-") + Slug(type.typeName) +
                           QStringLiteral(".xml")));
  const QString applications = data.filePath(QStringLiteral("applications"));
  RemoveFile(QDir(applications).filePath(DesktopFileName(type.typeName)));
  RemoveFile(QDir(applications).filePath(EditorDesktopFileName(type.typeName)));
  for (const QStringList* command : {&type.openCommand, &type.editCommand}) {
    if (command->isEmpty()) continue;
    const QFileInfo link(ProgramLink(command->front()));
    if (link.isSymLink() &&
        link.symLinkTarget() == QFileInfo(command->front()).absoluteFilePath()) {
      RemoveFile(link.filePath());
    }
  }
  const QString mimeApps = QDir(m_configHome).filePath(QStringLiteral("mimeapps.list"));
  if (QFileInfo::exists(mimeApps)) {
    const QString before = ReadText(mimeApps);
    const QString after =
        WithoutDefaultApplication(before, MimeType(type.typeName), DesktopFileName(type.typeName));
    if (after != before) SaveFileWhole(mimeApps, after.toUtf8());
  }
  if (QFileInfo::exists(mimeFolder)) Refresh("update-mime-database", mimeFolder);
  if (QFileInfo::exists(applications)) Refresh("update-desktop-database", applications);
}
