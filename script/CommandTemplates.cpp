#include "script/CommandTemplates.h"

#include "script/StatementCatalogue.h"

const std::array<std::string_view, 66>& CommandTemplates() {
  static_assert(kTemplateCount == 66);
  // The catalogue's templates by their places in the menu.
  static constexpr std::array<std::string_view, 66> kTemplates = [] {
    std::array<std::string_view, 66> texts{};
    for (const KeywordRow& row : kCatalogue) {
      if (row.menuPlace != 0) texts[row.menuPlace - 1u] = row.menuTemplate;
    }
    return texts;
  }();
  return kTemplates;
}

const std::array<std::string_view, 13>& ServerTypeNames() {
  static constexpr std::array<std::string_view, 13> kNames = {
      "Auto", "UNIX", "NT/Dos", "OS2", "VMSMultinet", "VMSUCX", "MVS",
      "Mac",  "QVT",  "NCSA",   "VM",  "VMVPS",       "HP3000"};
  return kNames;
}

const std::array<std::string_view, 13>& ServerTypeListEntries() {
  static const std::array<std::string_view, 13> kEntries = [] {
    std::array<std::string_view, 13> entries = ServerTypeNames();
    entries[0] = "Automatic detect";
    return entries;
  }();
  return kEntries;
}

const std::array<ServersMenuEntry, 14>& ServersMenuEntries() {
  static constexpr std::array<ServersMenuEntry, 14> kEntries = {{
      {"&Automatix detect", 0},
      {nullptr, -1},
      {"Unix compatible", 1},
      {"NT/Dos", 2},
      {"OS2", 3},
      {"VMS Multinet", 4},
      {"VMS UCX", 5},
      {"IBM MVS", 6},
      {"MAC Ftpd", 7},
      {"QVT", 8},
      {"NCSA", 9},
      {"VM", 10},
      {"VMVPS", 11},
      {"HP3000", 12},
  }};
  return kEntries;
}
