#pragma once

#include <array>
#include <string_view>

// The command templates the editor offers for insertion, in menu order. Words in angle brackets
// are placeholders for the user to overwrite; some templates end in blanks, as the user would
// type on after them.
const std::array<std::string_view, 66>& CommandTemplates();

// The server-type names a script's SERVERTYPE= takes, by index.
const std::array<std::string_view, 13>& ServerTypeNames();

// The entries of the server-type list, in the order of the names; the first is shown as
// "Automatic detect" in place of its name.
const std::array<std::string_view, 13>& ServerTypeListEntries();

// The server-type menu: each entry's caption and the index of the name it writes. A null caption
// stands for a separator.
struct ServersMenuEntry {
  const char* caption;
  int nameIndex;  // into ServerTypeNames; -1 for a separator
};
const std::array<ServersMenuEntry, 14>& ServersMenuEntries();
