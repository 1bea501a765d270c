#include "generate/SendToProfileScript.h"

#include <array>

#include "editor/WriteScript.h"
#include "generate/UnicodeBreaks.h"
#include "script/StatementLine.h"

namespace {

constexpr char kFolderField[] = "\"Remote directory to send files to:\"";

// "{REMOTE}" stands for the remote folder; its two lines are written from the folder's value.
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
    nullptr,  // Remote-CD
    "; *******  Command sequence...",
    "; *******  REMEMBER: USE BINARY AND/OR ASCII depending on filetypes...",
    "binary",
    "; This commandline generates a send to all files sent as parameters:",
    "ALLPARAMS send \"%%ALLPAR%%\" \"%%NAMEPAR%%\"",
    "if success then",
    "   goto \"Done\"",
    "endif",
    nullptr,  // the message that sending failed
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
  const std::string folder = remoteFolder.toStdString();
  const std::string changeFolder = StatementLine(" Remote-CD", {Checked({kFolderField, folder})});
  const std::string failed =
      StatementLine("Message", {Checked({kFolderField, folder, ValueForm::Quoted,
                                         "Unable to send to directory '", "' on host '' !"})});
  QStringList lines;
  for (const char* line : kLines) {
    if (line != nullptr) {
      lines << QString::fromLatin1(line);
    } else {
      lines << QString::fromStdString(lines.size() == 24 ? changeFolder : failed);
    }
  }
  return lines;
}

void WriteSendToScript(const QString& path, const QString& remoteFolder) {
  WriteScriptLines(path, SendToScriptLines(remoteFolder));
}
