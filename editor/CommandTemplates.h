#pragma once

#include <array>
#include <string_view>

// The command templates the editor offers for insertion, in menu order. Words in angle brackets
// are placeholders for the user to overwrite; some templates end in blanks, as the user would
// type on after them.
const std::array<std::string_view, 66>& CommandTemplates();

// The server-type list's captions, in order; the first differs from the name written for it.
const std::array<std::string_view, 13>& ServerTypeCaptions();

// The server-type menu: each entry's caption and the index of the name it writes. A null caption
// stands for a separator.
struct ServersMenuEntry {
  const char* caption;
  int tag;
};
const std::array<ServersMenuEntry, 14>& ServersMenuEntries();
