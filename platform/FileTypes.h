#pragma once

#include <QString>
#include <QStringList>

// One file type as the program registers it with the desktop: files ending in the extension are
// of the type, shown with its description and icon, and opened by the command.
struct FileTypeRegistration {
  static constexpr QLatin1StringView kOpenedFile{"%1"};

  QString extension;    // with its leading dot, ".ftp"
  QString typeName;     // "FTP scripts"
  QString description;  // shown for files of the type
  QString iconFile;     // an icon file to show for them; empty for none
  // The open command: the program and its arguments, each as it is passed, of which an argument
  // kOpenedFile stands for the file opened.
  QStringList openCommand;
  QString openerName{};  // the opener's name in "Open With" menus; empty: the program's file name
  // A second opener offered beside the first (the editor), a program and arguments like
  // openCommand, and its name; empty for none.
  QStringList editCommand{};
  QString editorName{};
  QString parentType{};  // the MIME type this one is a kind of ("text/plain"); empty for none
};
