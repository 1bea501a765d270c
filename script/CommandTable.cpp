#include "script/CommandTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

const std::array<std::string_view, kCommandCount> CommandTable = {"HOST=",
                                                                  "USER=",
                                                                  "PASSWORD=",
                                                                  "TIMEOUT=",
                                                                  "PROXY=",
                                                                  "PROXYPASSWORD=",
                                                                  "PROXYUSER=",
                                                                  "PROXYPORT=",
                                                                  "PORT=",
                                                                  "SERVERTYPE=",
                                                                  "CONNECT",
                                                                  "DISCONNECT",
                                                                  "GET ",
                                                                  "GETTREE ",
                                                                  "GETIFNEWER ",
                                                                  "GETIFNEW ",
                                                                  "GETIFOLDER ",
                                                                  "SEND ",
                                                                  "SENDTREE ",
                                                                  "SENDIFNEWER ",
                                                                  "SENDIFOLDER ",
                                                                  "INCREMENTAL-GET ",
                                                                  "INCREMENTAL-SEND ",
                                                                  "HOSTTZDIFF ",
                                                                  "RESUME-GET ",
                                                                  "RESUME-SEND ",
                                                                  "APPEND-GET ",
                                                                  "APPEND-SEND ",
                                                                  "ALLPARAMS ",
                                                                  "#INCLUDE ",
                                                                  "HIDEAPP",
                                                                  "SHOWAPP",
                                                                  "PINGON",
                                                                  "PINGOFF",
                                                                  "SKIPLOGGING",
                                                                  "SENDEMAIL",
                                                                  "ADDATTACHMENT",
                                                                  "ADDRECIPIENT",
                                                                  "ADDCCRECIPIENT",
                                                                  "ADDBCCRECIPIENT",
                                                                  "SILENT",
                                                                  "RESTORE",
                                                                  "REMOTE-LIST",
                                                                  "LOCAL-LIST",
                                                                  "EDITTEXT",
                                                                  "EDITFILE",
                                                                  "OUTPUTOPEN ",
                                                                  "INPUTOPEN ",
                                                                  "OUTPUTCLOSE ",
                                                                  "INPUTCLOSE ",
                                                                  "OUTPUTWRITE ",
                                                                  "INPUTREAD ",
                                                                  "OUTPUTAPPEND ",
                                                                  "SAVETOFILE ",
                                                                  "ADDTOFILE ",
                                                                  "GENERATELOCALNAME ",
                                                                  "GENERATEREMOTENAME ",
                                                                  "REMOTE-CD",
                                                                  "REMOTE-MD",
                                                                  "REMOTE-DELETE",
                                                                  "REMOTE-RENAME",
                                                                  "REMOTE-EXEC ",
                                                                  "IF ",
                                                                  "WAITFORFILE ",
                                                                  "WAITSECONDS ",
                                                                  "GOTO ",
                                                                  "LOCAL-COPY ",
                                                                  "LOCAL-MD ",
                                                                  "LOCAL-CD",
                                                                  "LOCAL-DELETE",
                                                                  "LOCAL-RENAME",
                                                                  "LOCAL-EXEC ",
                                                                  "LOCAL-EXECANDWAIT ",
                                                                  "DIALENTRY=",
                                                                  "NODIALOGS",
                                                                  "SHOWDIALOGS",
                                                                  "DIALLOGINUSER=",
                                                                  "DIALLOGINPASSWORD=",
                                                                  "DIAL",
                                                                  "HANGUP",
                                                                  "CHMOD ",
                                                                  "ASCII",
                                                                  "BINARY",
                                                                  "REMOTE-EXISTS(",
                                                                  "LOCAL-EXISTS(",
                                                                  "DOCOMMAND",
                                                                  "ENDIF",
                                                                  "ELSE",
                                                                  "CHARVARIABLE",
                                                                  "NUMVARIABLE",
                                                                  "REALVARIABLE",
                                                                  "LET ",
                                                                  "MESSAGE ",
                                                                  "SHOWINFO ",
                                                                  "HIDEINFO ",
                                                                  "CREATEWINDOW ",
                                                                  "SHOWWINDOW ",
                                                                  "HIDEWINDOW ",
                                                                  "ADDIMAGE ",
                                                                  "ADDLABEL ",
                                                                  "ADDBUTTON ",
                                                                  "PREPAREZIP ",
                                                                  "ZIPPASSWORD ",
                                                                  "ADDTOZIP ",
                                                                  "ZIP",
                                                                  "UNZIP",
                                                                  "TITLE",
                                                                  "WINTOP",
                                                                  "WINLEFT",
                                                                  "CHANGEINFO",
                                                                  "ENCRYPTFILE",
                                                                  "DECRYPTFILE",
                                                                  "ENCRYPTPASSWORD",
                                                                  "TRANSTIMEOUT",
                                                                  "INPUT ",
                                                                  "FORCELOWERON",
                                                                  "FORCELOWEROFF",
                                                                  "FORCEUPPERON",
                                                                  "FORCEUPPEROFF",
                                                                  "REGCLASSESROOTREAD",
                                                                  "REGCURRENTUSERREAD",
                                                                  "REGLOCALMACHINEREAD",
                                                                  "REGUSERSREAD",
                                                                  "REGCURRENTCONFIGREAD",
                                                                  "REGDYNDATAREAD",
                                                                  "REGCLASSESROOTWRITE",
                                                                  "REGCURRENTUSERWRITE",
                                                                  "REGLOCALMACHINEWRITE",
                                                                  "REGUSERSWRITE",
                                                                  "REGCURRENTCONFIGWRITE",
                                                                  "REGDYNDATAWRITE",
                                                                  "ENCRYPTSTRING",
                                                                  "DECRYPTSTRING",
                                                                  "MOVETOSERVER",
                                                                  "MOVETOLOCAL",
                                                                  "RECVHOST",
                                                                  "RECVUSER",
                                                                  "RECVPASSWORD",
                                                                  "RECVPORT",
                                                                  "RECVREMOTEPATH",
                                                                  "SENDSERVERTOSERVER",
                                                                  "EVENTLOGERROR",
                                                                  "EVENTLOGWARNING",
                                                                  "EVENTLOGINFORMATION",
                                                                  "BEEP",
                                                                  "SLEEP",
                                                                  "GETTREENEW",
                                                                  "SENDTREENEW",
                                                                  "SHOWTRANSFERDIALOGS",
                                                                  "NOTRANSFERDIALOGS"};

namespace {

// Each keyword as three zero-padded 8-byte words with a mask of its length, grouped by first
// character in table order: a line is compared with the few keywords that can match it, a word
// at a time.
struct Packed {
  uint64_t word[3];
  uint64_t mask[3];
  int index;
};

void Pack(std::string_view text, uint64_t (&word)[3]) {
  char buffer[24] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  std::memcpy(word, buffer, sizeof buffer);
}

struct FirstCharIndex {
  std::array<std::vector<Packed>, 256> byFirst;
  FirstCharIndex() {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
      Packed p{};
      Pack(CommandTable[i], p.word);
      Pack(std::string(CommandTable[i].size(), '\xFF'), p.mask);
      p.index = static_cast<int>(i);
      byFirst[static_cast<unsigned char>(CommandTable[i][0])].push_back(p);
    }
  }
};

const FirstCharIndex& Index() {
  static const FirstCharIndex index;
  return index;
}

}  // namespace

int MatchCommand(std::string_view upperTrimmed) {
  if (upperTrimmed.empty()) return -1;
  uint64_t key[3];
  Pack(upperTrimmed, key);
  for (const Packed& p : Index().byFirst[static_cast<unsigned char>(upperTrimmed[0])]) {
    // A line shorter than the keyword has zero padding where the keyword has characters.
    if ((key[0] & p.mask[0]) == p.word[0] && (key[1] & p.mask[1]) == p.word[1] &&
        (key[2] & p.mask[2]) == p.word[2]) {
      return p.index;
    }
  }
  return -1;
}
