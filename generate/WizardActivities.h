#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The script wizard's activities: what each one's page asks for, and the lines Submit appends to
// the activity list. Texts are UTF-8, as the wizard's fields hold them.

enum class ActivityFieldKind {
  None,        // the page has no such field
  Text,        // a line of text
  FileBox,     // a text with a button that chooses a file
  FolderBox,   // a text with a button that chooses a folder
  Number,      // a whole number with up and down buttons
  ServerType,  // a disabled drop-down that always shows "<Auto Detect>"
};

struct ActivityField {
  const char* label = nullptr;
  ActivityFieldKind kind = ActivityFieldKind::None;
  const char* start = "";  // the text the field starts with
};

struct WizardActivity {
  const char* listText;  // as the chooser lists it; also the comment line Submit writes
  ActivityField a;       // the first field (shown above the second)
  ActivityField b;
  const char* question = nullptr;  // a page without fields asks this
  const char* note = nullptr;      // shown under the question ("\n" breaks the line)
};

inline constexpr int kWizardActivityCount = 36;
const std::array<WizardActivity, kWizardActivityCount>& WizardActivities();

// Choosing activities 0 to 16 empties their fields; the later ones keep what was typed.
inline bool ActivityEmptiesItsFields(int activity) { return activity <= 16; }

// Where the focus goes when the activity is chosen.
enum class ActivityFocus { FirstField, SubmitButton, Unchanged };
ActivityFocus FocusOf(int activity);

// What Submit appends for the activity with its fields as typed: the comment line "; " and the
// activity's list text, then its command line. Nothing when the page's guard fails (a needed
// field is empty, or a wait of 0 seconds). A field whose text cannot stand in the line (a line
// break; a double quote inside an argument the wizard quotes) throws RefusedValue naming the
// field by its label.
std::optional<std::vector<std::string>> SubmitLines(int activity, std::string_view a,
                                                    std::string_view b);

// Why a name chosen with a field's "..." button cannot be taken into the field: a line break of
// any kind, a NUL, or a double quote (no argument of the language can hold one, and the quotes
// the box puts around a name with a blank would not stay a pair). Nothing when it can.
std::optional<std::string> ChosenNameFault(std::string_view utf8);

// The auto-fill of a field as it takes the focus: the destination name of "Send a file" (8) from
// the file to send, the local name of "Get a file" (9) from the remote name, and the new name of
// "Rename a local file" (13) from the old one while it is empty. Nothing when the field keeps
// its text.
std::optional<std::string> AutoFill(int activity, std::string_view a, std::string_view b);
