#pragma once

#include <QString>

// One file type as the program registers it with the desktop: files ending in the extension are
// of the type, shown with its description and icon, and opened by the command.
struct FileTypeRegistration {
  QString extension;    // with its leading dot, ".ftp"
  QString typeName;     // "FTP scripts"
  QString description;  // shown for files of the type
  QString iconFile;     // an icon file to show for them; empty for none
  // The open command as a command line: double-quoted or blank-separated words, of which a word
  // "%1" stands for the file opened.
  QString openCommand;
  QString openerName{};  // the opener's name in "Open With" menus; empty: the program's file name
  // A second opener offered beside the first (the editor), as a command line like openCommand,
  // and its name; empty for none.
  QString editCommand{};
  QString editorName{};
  QString parentType{};  // the MIME type this one is a kind of ("text/plain"); empty for none
};
