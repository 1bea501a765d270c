#include "platform/DesktopFileTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <utility>

#include "platform/DesktopEntry.h"
#include "platform/MimeApps.h"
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
  QString text =
      QStringLiteral(
          "[Desktop Entry]\n"
          "Type=Application\n"
          "Version=1.0\n"
          "Name=%1\n"
          "Comment=%2\n"
          "Exec=%3\n"
          "TryExec=%4\n"
          "Terminal=false\n"
          "NoDisplay=true\n"
          "MimeType=%5;\n")
          .arg(EscapeDesktopValue(WithoutDirectionControls(name)), EscapeDesktopValue(comment),
               ExecLine(command), EscapeDesktopValue(command.front()), mimeType);
  if (!iconName.isEmpty()) text += QStringLiteral("Icon=%1\n").arg(EscapeDesktopValue(iconName));
  return text;
}

void RemoveFile(const QString& path) {
  QFile file(path);
  if (file.exists() && !file.remove()) {
    throw PlatformError(QStringLiteral("Cannot remove \"%1\":\n%2").arg(path, file.errorString()));
  }
}

// The bytes of a file; empty when there is none. Throws PlatformError naming a file that is there
// but cannot be read, which must not be taken for an empty one and replaced.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    throw PlatformError(QStringLiteral("Cannot read \"%1\":\n%2").arg(path, file.errorString()));
  }
  return file.readAll();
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

QString DesktopFileTypes::MimeAppsFile() const {
  return QDir(m_configHome).filePath(QStringLiteral("mimeapps.list"));
}

QString DesktopFileTypes::EarlierDefaultFile(const QString& typeName) const {
  return QDir(m_dataHome).filePath(QStringLiteral("vornex/earlier-defaults/")) + Slug(typeName) +
         QStringLiteral(".list");
}

void DesktopFileTypes::TakeDefault(const QString& typeName, const QByteArray& before) const {
  const QString mimeApps = MimeAppsFile();
  const QByteArray mimeType = MimeType(typeName).toUtf8();
  const QByteArray desktopFile = DesktopFileName(typeName).toUtf8();
  const QString kept = EarlierDefaultFile(typeName);
  // The user's default is kept before it is replaced; a default that is ours already (a second
  // registration) keeps what the first one kept.
  const std::optional<QByteArray> earlier = DefaultApplicationLine(before, mimeType);
  if (!earlier) {
    RemoveFile(kept);
  } else if (!NamesApplication(*earlier, desktopFile)) {
    SaveFileWhole(kept, WithDefaultLine({}, mimeType, *earlier));
  }
  SaveFileWhole(mimeApps, WithDefaultLine(before, mimeType, mimeType + '=' + desktopFile));
}

void DesktopFileTypes::GiveBackDefault(const QString& typeName) const {
  const QString mimeApps = MimeAppsFile();
  const QString kept = EarlierDefaultFile(typeName);
  const QByteArray mimeType = MimeType(typeName).toUtf8();
  const QByteArray desktopFile = DesktopFileName(typeName).toUtf8();
  const QByteArray before = ReadAll(mimeApps);
  // A default the user has chosen since is theirs: it stays, and what was kept is dropped.
  if (const std::optional<QByteArray> line = DefaultApplicationLine(before, mimeType);
      line && NamesApplication(*line, desktopFile)) {
    const std::optional<QByteArray> earlier = DefaultApplicationLine(ReadAll(kept), mimeType);
    const QByteArray restored = earlier ? *earlier : WithoutApplication(*line, desktopFile);
    const QByteArray after = restored.isEmpty() ? WithoutDefaultLine(before, mimeType)
                                                : WithDefaultLine(before, mimeType, restored);
    if (IsBlankText(after)) {
      RemoveFile(mimeApps);
    } else {
      SaveFileWhole(mimeApps, after);
    }
  }
  RemoveFile(kept);
  // The folders go when nothing else is kept there.
  const QString folder = QFileInfo(kept).absolutePath();
  if (QDir().rmdir(folder)) QDir().rmdir(QFileInfo(folder).absolutePath());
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

void DesktopFileTypes::Register(const FileTypeRegistration& given) const {
  // A program whose path would need quotes, or cannot be written at all, is started through a
  // link of a plain name, so that every reader of the entry (xdg-open's shell too) runs it.
  FileTypeRegistration type = given;
  type.openCommand = OnExecLine(given.openCommand);
  type.editCommand = OnExecLine(given.editCommand);
  const QString iconName = type.iconFile.isEmpty() ? QString() : IconName(type.iconFile);
  // The texts first, and mimeapps.list read: nothing is written for a command that cannot be,
  // nor while the user's defaults cannot be read.
  const QByteArray mimeApps = ReadAll(MimeAppsFile());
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
  TakeDefault(type.typeName, mimeApps);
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
  GiveBackDefault(type.typeName);
  if (QFileInfo::exists(mimeFolder)) Refresh("update-mime-database", mimeFolder);
  if (QFileInfo::exists(applications)) Refresh("update-desktop-database", applications);
}
