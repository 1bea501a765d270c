#include "generate/WizardActivities.h"

#include <cmath>
#include <cstdlib>

#include "generate/UnicodeBreaks.h"
#include "script/StatementLine.h"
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

// A page's fields as the statement line takes them: each named by its label, in quotes.
struct PageFields {
  std::string aName;
  std::string bName;
  std::string_view a;
  std::string_view b;

  ScriptValue A(std::string_view value, ValueForm form = ValueForm::Quoted) const {
    return Checked({aName, value, form});
  }
  ScriptValue B(std::string_view value, ValueForm form = ValueForm::Quoted) const {
    return Checked({bName, value, form});
  }
};

std::string FieldName(const ActivityField& field) {
  return field.label == nullptr ? std::string() : Quoted(field.label);
}

// The command line of an activity whose page passed its guard.
std::string CommandLine(int activity, const PageFields& f) {
  const std::string sqA = Sq(f.a);
  const std::string sqB = Sq(f.b);
  // Two arguments, both without their own quotes.
  auto two = [&](const char* command) { return StatementLine(command, {f.A(sqA), f.B(sqB)}); };
  switch (activity) {
    case 0:
      return StatementLine("Remote-CD", {f.A(f.a)});
    case 1:
      return !f.a.empty() && f.a.front() == '"'
                 ? StatementLine("Local-CD", {f.A(f.a, ValueForm::AsTyped)})
                 : StatementLine("Local-CD", {f.A(f.a)});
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
      // The name made from the file stands for the file's field when it is refused.
      const std::string name = f.b.empty() ? std::string(FileNamePart(sqA)) : std::string(f.b);
      return StatementLine("send", {f.A(sqA), f.b.empty() ? f.A(name) : f.B(name)});
    }
    case 9: {
      const std::string local = f.b.empty() ? std::string(FileNamePart(f.a)) : sqB;
      return StatementLine("get", {f.A(f.a), f.b.empty() ? f.A(local) : f.B(local)});
    }
    case 10:
      return StatementLine("Remote-Delete", {f.A(f.a)});
    case 11:
      return StatementLine("Local-Delete", {f.A(sqA)});
    case 12:
      return StatementLine("Remote-Rename", {f.A(f.a), f.B(f.b)});
    case 13:
      return StatementLine("Local-Rename", {f.A(sqA), f.B(f.b)});
    case 14:
      return StatementLine("Remote-Exec", {f.A(f.a)});
    case 15:
      return StatementLine("Local-Exec", {f.A(sqA)});
    case 16:
      return StatementLine("Local-ExecAndWait", {f.A(sqA)});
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
      return StatementLine("WaitForFile", {f.A(sqA)});
    case 24: {
      const std::string seconds =
          std::to_string(std::strtoll(std::string(f.a).c_str(), nullptr, 10));
      return StatementLine("WaitSeconds", {f.A(seconds)});
    }
    case 25:
      return StatementLine("Local-MD", {f.A(sqA)});
    case 26:
      return StatementLine("Remote-MD", {f.A(sqA)});
    case 27:
      return two("Local-Copy");
    case 28:
      return LabelLine(f.A(sqA, ValueForm::Bare));
    case 29:
      return StatementLine(" Goto", {f.A(sqA)});
    case 30:
      return SettingLine(" ServerType", f.A(sqA, ValueForm::SettingQuoted));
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
  const WizardActivity& page = WizardActivities()[static_cast<std::size_t>(activity)];
  const PageFields fields{FieldName(page.a), FieldName(page.b), a, b};
  return std::vector<std::string>{"; " + std::string(page.listText), CommandLine(activity, fields)};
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

std::optional<std::string> ChosenNameFault(std::string_view utf8) {
  if (utf8.find('"') != std::string_view::npos) return "it holds a double quote";
  if (std::optional<std::string> fault = ValueFault(utf8, ValueForm::Bare)) return fault;
  return UnicodeBreakFault(utf8);
}
