#pragma once

#include <QString>
#include <QStringList>

#include "platform/FileTypes.h"

// File types for freedesktop desktops, below the user's data and configuration folders: a
// shared-mime-info package that gives the extension its MIME type (a kind of its parent type), a
// desktop entry that opens files of the type with the command, a second one for the editor, and
// the type's default application in mimeapps.list. Each entry names its program in TryExec too,
// so that the desktop hides it once the program is gone. The icon is installed in the user's
// hicolor theme. The MIME and desktop databases are refreshed when their tools exist.
class DesktopFileTypes {
 public:
  DesktopFileTypes(QString dataHome, QString configHome);

  // Writes or replaces the files of one type; other types and other lines of mimeapps.list keep
  // their bytes. The type's default that ours replaces is kept, for Unregister. A program whose
  // path is not written bare in an Exec line (a blank, a quote,
  // "$", "[", a control character) is started through a link to it in the data folder's
  // "vornex" folder, named as the program. Throws PlatformError naming the file that could not be
  // written, or, before anything is written, a program that no entry can name (one whose path
  // is not UTF-8) or a mimeapps.list that cannot be read.
  void Register(const FileTypeRegistration& type) const;
  // Removes every file Register writes for the type (a link only while it leads to the program).
  // While the type's default in mimeapps.list still names our entry, the default it replaced
  // comes back in its place, byte for byte, or, when there was none, our entry is taken out of
  // it; a "[Default Applications]" group or a mimeapps.list left empty goes. What is missing
  // already is passed over. Throws PlatformError naming a file that could not be removed or
  // rewritten.
  void Unregister(const FileTypeRegistration& type) const;

  // The names the files of a type take: its MIME type ("application/x-ftp-scripts"), its desktop
  // entry's file name, its icon's name.
  static QString MimeType(const QString& typeName);
  static QString DesktopFileName(const QString& typeName);
  static QString EditorDesktopFileName(const QString& typeName);
  static QString IconName(const QString& iconFile);

  // The texts written; `iconName` is empty for a type without an icon.
  static QString MimePackageText(const FileTypeRegistration& type, const QString& iconName);
  static QString DesktopEntryText(const FileTypeRegistration& type, const QString& iconName);
  static QString EditorEntryText(const FileTypeRegistration& type, const QString& iconName);

 private:
  QString ProgramLink(const QString& program) const;
  QString MimeAppsFile() const;
  // Where the type's default from before the registration is kept: a file of ours, below the
  // data folder's "vornex" folder, holding it as mimeapps.list did.
  QString EarlierDefaultFile(const QString& typeName) const;
  // Makes our entry the type's default in mimeapps.list, which held `before`, keeping the default
  // it replaces.
  void TakeDefault(const QString& typeName, const QByteArray& before) const;
  // Gives the kept default back while the default is still ours, or takes ours out; a
  // mimeapps.list left with nothing in it is removed.
  void GiveBackDefault(const QString& typeName) const;
  // The command as its entry names it: the program itself, or the link to it.
  QStringList OnExecLine(const QStringList& command) const;

  QString m_dataHome;
  QString m_configHome;
};
