#include "generate/SendToProfileScript.h"

#include <array>

#include "editor/WriteScript.h"

namespace {

// "{REMOTE}" stands for the remote folder.
constexpr std::array<const char*, 61> kLines = {
    "; ******* First provide the Login information...",
    "",
    "; Dialup to provider...",
    "DialEntry=\"<Your entry here>\"",
    "DialLoginUser=\"<Your dialup username here>\"",
    "DialLoginPassword=\"<Your password here>\"",
    ";",
    "; Host connect information...",
    "Host=\"<Your FTP host here>\"",
    "Port=\"<Your FTP Port number here>\"",
    "User=\"<Your FTP username here>\"",
    "Password=\"<Your FTP password here>\"",
    "ServerType=\"Auto\"",
    "Timeout=60",
    ";",
    "; Proxy information...",
    "; Proxy=\"<Your Proxy server here - if any>\"",
    "; ProxyPort=\"<Your Proxy port here - if any>\"",
    "",
    "; *******  ...and then connect to FTP host...",
    "connect",
    "",
    ";",
    "; Remote folder...",
    " Remote-CD \"{REMOTE}\"",
    "; *******  Command sequence...",
    "; *******  REMEMBER: USE BINARY AND/OR ASCII depending on filetypes...",
    "binary",
    "; This commandline generates a send to all files sent as parameters:",
    "ALLPARAMS send \"%%ALLPAR%%\" \"%%NAMEPAR%%\"",
    "if success then",
    "   goto \"Done\"",
    "endif",
    "Message \"Unable to send to directory '{REMOTE}' on host '' !\"",
    "",
    ":Done",
    "",
    "",
    "; An example sequence:",
    ";    remote-cd  \"/ftp/pub\"",
    ";    ascii",
    ";    send \"c:\\program files\\xxx.dat\"  \"xxxnew.dat\"",
    ";    binary",
    ";    get \"xxx.dat\" \"c:\\program files\\xxx.dat\"",
    ";    chmod 755  \"xxxnew.dat\"",
    ";    remote-delete \"xxx.dat\"",
    ";    remote-rename \"xxxnew.dat\" \"xxx.dat\"",
    ";    if local-exists(\"c:\\program files\\myfile.doc\") then",
    ";       local-delete \"c:\\program files\\myfile.doc\"",
    ";    endif",
    ";    if remote-exists(\"/ftp/pub/myfile.doc\") then",
    ";       get \"/ftp/pub/myfile.doc\" \"c:\\program files\\myfile.doc\"",
    ";       remote-delete \"/ftp/pub/myfile.doc\"",
    ";    endif",
    "",
    "; *******  Afterwards, disconnect from host!",
    "disconnect",
    "",
    "; *******  At last, Hangup Internet connection!",
    "Hangup",
    ""};

}  // namespace

QStringList SendToScriptLines(const QString& remoteFolder) {
  QStringList lines;
  for (const char* line : kLines) {
    lines << QString::fromLatin1(line).replace(QLatin1String("{REMOTE}"), remoteFolder);
  }
  return lines;
}

void WriteSendToScript(const QString& path, const QString& remoteFolder) {
  WriteScriptLines(path, SendToScriptLines(remoteFolder));
}
