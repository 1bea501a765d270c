#include "script/CommandTable.h"

#include <cstring>
#include <vector>

const std::array<std::string_view, kCommandCount> CommandTable = {
    "HOST=",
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

// Keyword indices grouped by their first character, each group in table order, so a line is
// compared only with the keywords that can match it.
struct FirstCharIndex {
  std::array<std::vector<int>, 256> byFirst;
  FirstCharIndex() {
    for (size_t i = 0; i < CommandTable.size(); ++i) {
      byFirst[static_cast<unsigned char>(CommandTable[i][0])].push_back(static_cast<int>(i));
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
  for (int i : Index().byFirst[static_cast<unsigned char>(upperTrimmed[0])]) {
    std::string_view k = CommandTable[static_cast<size_t>(i)];
    if (upperTrimmed.size() >= k.size() &&
        std::memcmp(upperTrimmed.data(), k.data(), k.size()) == 0) {
      return i;
    }
  }
  return -1;
}
