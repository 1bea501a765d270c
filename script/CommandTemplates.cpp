#include "script/CommandTemplates.h"

const std::array<std::string_view, 66>& CommandTemplates() {
  // clang-format off
  static constexpr std::array<std::string_view, 66> kTemplates = {
    "HOST=\"<ftp server name>\"",
    "USER=\"<your username>\"",
    "PASSWORD=\"<your password>\"",
    "TIMEOUT=\"60\"",
    "PROXY=\"<proxy IP or name>\"",
    "PROXYPORT=\"<your proxy's port>\"",
    "PORT=\"21\"",
    "SERVERTYPE=\"\"",
    "CONNECT",
    "DISCONNECT",
    "GET \"<remote>\"  \"<local>\"",
    "SEND \"<local>\" \"<remote>\"",
    "GETTREE \"<remote source>\" \"<local destination folder>\"",
    "SENDTREE \"<local folder and wildcards>\" \"<remote destination folder>\" ",
    "GETIFNEWER \"<remote>\"  \"<local>\"",
    "GETIFNEW \"<remote>\"  \"<local>\"",
    "GETIFOLDER \"<remote>\"  \"<local>\"",
    "SENDIFNEWER \"<local>\" \"<remote>\" ",
    "SENDIFOLDER \"<local>\" \"<remote>\" ",
    "INCREMENTAL-GET \"<remote>\"  \"<local>\"",
    "INCREMENTAL-SEND \"<local>\" \"<remote>\" ",
    "RESUME-GET \"<remote>\"  \"<local>\"",
    "RESUME-SEND \"<local>\" \"<remote>\" ",
    "APPEND-GET \"<remote>\"  \"<local>\"",
    "APPEND-SEND \"<local>\" \"<remote>\" ",
    "ALLPARAMS <any commands to do for all parameters>",
    "#INCLUDE \"<filename>\" ",
    "REMOTE-CD \"<remote directory>\"  ",
    "REMOTE-MD \"<remote directory>\" ",
    "REMOTE-DELETE \"<remote>\"  ",
    "REMOTE-RENAME \"<old filename>\"  \"<new filename>\"",
    "REMOTE-EXEC \"<remote>\"",
    "HOSTTZDIFF \"<timedifference. Remember: '-' if the server is ahead of you >\" ",
    "GENERATELOCALNAME \"<local>\"",
    "GENERATEREMOTENAME \"<remote>\"",
    "IF \"<condition>\" THEN",
    "WAITFORFILE \"<local>\"",
    "WAITSECONDS \"<seconds>\" ",
    "GOTO \"<label>\"",
    "LOCAL-COPY \"<source>\" \"<target>\"",
    "LOCAL-MD \"<local folder>\"",
    "LOCAL-CD \"<local folder>\"",
    "LOCAL-DELETE \"<local>\"",
    "LOCAL-RENAME \"<old filename>\"  \"<new filename>\"",
    "LOCAL-EXEC \"<local executable>\"",
    "LOCAL-EXECANDWAIT \"<local executable>\"",
    "DIALENTRY=\"<name of your dial entry>\"",
    "DIALLOGINUSER=\"<your username>\"",
    "DIALLOGINPASSWORD=\"<your password>\"",
    "DIAL",
    "HANGUP",
    "CHMOD \"<remote>\"  \"<attribute>\"",
    "ASCII",
    "BINARY",
    "IF REMOTE-EXISTS(\"<remote>\") THEN",
    "IF LOCAL-EXISTS(\"<local>\") THEN",
    "DOCOMMAND \"<valid remote FTP quote>\"",
    "ENDIF",
    "CHARVARIABLE \"<variable name>\"",
    "LET <variable>=\"<value/function>\"",
    "MESSAGE \"<Text>\"",
    "INPUT <variable> \"<Text>\"",
    "FORCELOWERON",
    "FORCELOWEROFF",
    "FORCEUPPERON",
    "FORCEUPPEROFF",
  };
  // clang-format on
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
