#include "generate/WizardActivities.h"

#include <cmath>
#include <cstdlib>

#include "std/FileNamePart.h"
#include "std/ReplaceAll.h"
#include "std/StripQuotes.h"

namespace {

using K = ActivityFieldKind;

constexpr char kAsciiNote[] =
    "Please Note:\n   Using ASCII transfer mode on a file containing NON-Text can result in a "
    "corrupted destination file!";
constexpr char kBinaryNote[] =
    "Please Note:\n   Using BINARY transfer mode on Plain-Text documents may result in a corrupted "
    "destination file if transferred between unidentical platforms!";
constexpr char kCaseNote[] =
    "Please Note:\n   Some operating systems, like f.ex. UNIX are case sensitive!";

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Sq(std::string_view text) { return StripQuotes(text); }

}  // namespace

const std::array<WizardActivity, kWizardActivityCount>& WizardActivities() {
  static const std::array<WizardActivity, kWizardActivityCount> kActivities = {{
      {"Change remote working directory", {"Change remote Directory to:", K::Text}, {}},
      {"Change local working directory", {"Change local Directory to:", K::FolderBox}, {}},
      {"Change to ASCII transfer", {}, {}, "Change FTP mode to ASCII transfer?", kAsciiNote},
      {"Change to BINARY transfer", {}, {}, "Change FTP mode to BINARY transfer?", kBinaryNote},
      {"Force LOWERcase letters in filenames",
       {},
       {},
       "Force all LOWERcase letters in filenames?",
       kCaseNote},
      {"Force UPPERcase letters in filenames",
       {},
       {},
       "Force all UPPERcase letters in filenames?",
       kCaseNote},
      {"Stop forcing LOWERcase letters in filenames",
       {},
       {},
       "Stop forcing all LOWERcase letters in filenames?",
       kCaseNote},
      {"Stop forcing UPPERcase letters in filenames",
       {},
       {},
       "Stop forcing all UPPERcase letters in filenames?",
       kCaseNote},
      {"Send a file to remote host",
       {"File to send to remote:", K::FileBox},
       {"Destination name:", K::Text}},
      {"Get a file from the remote host",
       {"Filename to get from host::", K::Text},
       {"Local destination filename:", K::FileBox}},
      {"Delete a remote file", {"Remote file to delete:", K::Text}, {}},
      {"Delete a local file", {"Local file to delete:", K::FileBox}, {}},
      {"Rename a remote file", {"Remote file to rename:", K::Text}, {"Rename to:", K::Text}},
      {"Rename a local file", {"Local file to rename:", K::FileBox}, {"Rename to:", K::Text}},
      {"Execute a remote file", {"Remote file to execute:", K::Text}, {}},
      {"Execute a local file", {"Local file to execute:", K::FileBox}, {}},
      {"Execute a local file and wait for it to finish",
       {"Local file to execute and wait to finish:", K::FileBox},
       {}},
      {"Send NEWER files", {"Path and files to send:", K::Text}, {"Remote directory:", K::Text}},
      {"Send OLDER files", {"Path and files to send:", K::Text}, {"Remote directory:", K::Text}},
      {"Retrieve NEWER files",
       {"Remote path and files to Retrieve:", K::Text},
       {"Local directory:", K::Text}},
      {"Retrieve OLDER files",
       {"Remote path and files to Retrieve:", K::Text},
       {"Local directory:", K::Text}},
      {"Send files and all subdirectories",
       {"Local path and files to send:", K::Text},
       {"Remote directory to send to:", K::Text}},
      {"Retrieve files and all subdirectories",
       {"Remote path and files to Retrieve:", K::Text},
       {"Local directory to retrieve to:", K::Text}},
      {"Wait while a local file does not exists",
       {"Local file to wait for to exist:", K::Text},
       {}},
      {"Wait for a specified number of seconds",
       {"Number of seconds to wait:", K::Number, "10"},
       {}},
      {"Create a new Local folder", {"Name of local folder to create:", K::Text}, {}},
      {"Create a new remote folder", {"Name of remote folder to create:", K::Text}, {}},
      {"Copy file(s) locally",
       {"Name and location of files to copy:", K::Text},
       {"Destination location:", K::Text}},
      {"Add a \"Jump-To-Label\"", {"Jump-to label:", K::Text, "Jump1"}, {}},
      {"Jump unconditionally to a specified \"Jump-to-label\"",
       {"Jump-to label:", K::Text, "Jump1"},
       {}},
      {"Set type of server (Unix,NT,VMS,etc...)",
       {"Type of remote FTP server:", K::ServerType, "<Auto Detect>"},
       {}},
      {"A Send-To menu-item command", {}, {}, nullptr, "Press [Submit] to create the line..."},
      {"Resume sending a file",
       {"Local path and file to Resume:", K::Text},
       {"Destination file:", K::Text}},
      {"Resume downloading a file",
       {"Remote path and file to Resume:", K::Text},
       {"Destination file:", K::Text}},
      {"Append sending file",
       {"Local path and file to send:", K::Text},
       {"Remote file to append to:", K::Text}},
      {"Append downloading a file",
       {"Remote path and file to retrieve:", K::Text},
       {"Local file to append to:", K::Text}},
  }};
  return kActivities;
}

ActivityFocus FocusOf(int activity) {
  if (activity >= 2 && activity <= 7) return ActivityFocus::SubmitButton;
  if (activity == 31) return ActivityFocus::Unchanged;
  return ActivityFocus::FirstField;
}

namespace {

// The command line of an activity whose page passed its guard.
std::string CommandLine(int activity, std::string_view a, std::string_view b) {
  // Two quoted arguments, both without their own quotes.
  auto two = [&](const char* command) {
    return std::string(command) + " " + Quoted(Sq(a)) + " " + Quoted(Sq(b));
  };
  switch (activity) {
    case 0:
      return "Remote-CD " + Quoted(a);
    case 1:
      return !a.empty() && a.front() == '"' ? "Local-CD " + std::string(a)
                                            : "Local-CD " + Quoted(a);
    case 2:
      return "ASCII";
    case 3:
      return "BINARY";
    case 4:
      return "FORCELOWERON";
    case 5:
      return "FORCEUPPERON";
    case 6:
      return "FORCELOWEROFF";
    case 7:
      return "FORCEUPPEROFF";
    case 8: {
      const std::string file = Sq(a);
      const std::string name = b.empty() ? std::string(FileNamePart(file)) : std::string(b);
      return "send " + Quoted(file) + " " + Quoted(name);
    }
    case 9: {
      const std::string local = b.empty() ? std::string(FileNamePart(a)) : Sq(b);
      return "get " + Quoted(a) + " " + Quoted(local);
    }
    case 10:
      return "Remote-Delete " + Quoted(a);
    case 11:
      return "Local-Delete " + Quoted(Sq(a));
    case 12:
      return "Remote-Rename " + Quoted(a) + " " + Quoted(b);
    case 13:
      return "Local-Rename " + Quoted(Sq(a)) + " " + Quoted(b);
    case 14:
      return "Remote-Exec " + Quoted(a);
    case 15:
      return "Local-Exec " + Quoted(Sq(a));
    case 16:
      return "Local-ExecAndWait " + Quoted(Sq(a));
    case 17:
      return two("SendIfNewer");
    case 18:
      return two("SendIfOlder");
    case 19:
      return two("GetIfNewer");
    case 20:
      return two("GetIfOlder");
    case 21:
      return two("SendTree");
    case 22:
      return two("GetTree");
    case 23:
      return "WaitForFile " + Quoted(Sq(a));
    case 24:
      return "WaitSeconds " +
             Quoted(std::to_string(std::strtoll(std::string(a).c_str(), nullptr, 10)));
    case 25:
      return "Local-MD " + Quoted(Sq(a));
    case 26:
      return "Remote-MD " + Quoted(Sq(a));
    case 27:
      return two("Local-Copy");
    case 28:
      return ":" + Sq(a);
    case 29:
      return " Goto " + Quoted(Sq(a));
    case 30:
      return " ServerType=" + Quoted(Sq(a));
    case 31:
      return "ALLPARAMS \"%%ALLPAR%%\" \"%%NAMEPAR%%\"";
    case 32:
      return two("Resume-Send");
    case 33:
      return two("Resume-Get");
    case 34:
      return two("Append-Send");
    case 35:
      return two("Append-Get");
  }
  return {};
}

bool GuardHolds(int activity, std::string_view a, std::string_view b) {
  if ((activity >= 2 && activity <= 7) || activity == 31) return true;
  if (activity == 12 || activity == 13) return !a.empty() && !b.empty();
  if (activity == 24) return std::strtoll(std::string(a).c_str(), nullptr, 10) != 0;
  return !a.empty();
}

}  // namespace

std::optional<std::vector<std::string>> SubmitLines(int activity, std::string_view a,
                                                    std::string_view b) {
  if (activity < 0 || activity >= kWizardActivityCount || !GuardHolds(activity, a, b)) {
    return std::nullopt;
  }
  return std::vector<std::string>{
      "; " + std::string(WizardActivities()[static_cast<std::size_t>(activity)].listText),
      CommandLine(activity, a, b)};
}

std::optional<std::string> AutoFill(int activity, std::string_view a, std::string_view b) {
  switch (activity) {
    case 8:
      return std::string(FileNamePart(Sq(a)));
    case 9:
      return std::string(FileNamePart(ReplaceAll(Sq(a), "/", "\\")));
    case 13:
      if (b.empty()) return Sq(a);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}
