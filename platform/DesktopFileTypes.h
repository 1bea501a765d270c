#pragma once

#include <QString>
#include <QStringList>

#include "platform/FileTypes.h"

// File types for freedesktop desktops, below the user's data and configuration folders: a
// shared-mime-info package that gives the extension its MIME type (a kind of its parent type), a
// desktop entry that opens files of the type with the command, a second one for the editor, and
// the type's default application in mimeapps.list. The
// icon is installed in the user's hicolor theme. The MIME and desktop databases are refreshed
// when their tools exist.
class DesktopFileTypes {
 public:
  DesktopFileTypes(QString dataHome, QString configHome);

  // Writes or replaces the files of one type; other types and other keys of mimeapps.list stay
  // as they were. A program whose path is not written bare in an Exec line (a blank, a quote,
  // "$", "[", a control character) is started through a link to it in the data folder's
  // "vornex" folder, named as the program. Throws PlatformError naming the file that could not be
  // written, or a program that no entry can name (one whose path is not UTF-8), before anything
  // is written.
  void Register(const FileTypeRegistration& type) const;
  // Removes every file Register writes for the type (a link only while it leads to the program),
  // and its default in mimeapps.list when that still names our entry; what is missing already is
  // passed over. Throws PlatformError naming a file that could not be removed or rewritten.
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
  // mimeapps.list without the type's default when it names `desktopFile`.
  static QString WithoutDefaultApplication(const QString& mimeApps, const QString& mimeType,
                                           const QString& desktopFile);
  // mimeapps.list with the type's default application set in "[Default Applications]".
  static QString WithDefaultApplication(const QString& mimeApps, const QString& mimeType,
                                        const QString& desktopFile);

 private:
  QString ProgramLink(const QString& program) const;
  // The command as its entry names it: the program itself, or the link to it.
  QStringList OnExecLine(const QStringList& command) const;

  QString m_dataHome;
  QString m_configHome;
};
