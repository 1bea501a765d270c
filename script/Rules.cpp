#include "script/Rules.h"

#include <array>

namespace {

constexpr std::array kRules = {
    Rule{rule::kNotAStatement, "NotAStatement", false,
         "The line is not blank, a comment or a label and begins with no command of the language."},
    Rule{rule::kDialEntryUnknown, "DialEntryUnknown", false,
         "DIALENTRY= names none of the known dial-up entries."},
    Rule{rule::kNulByte, "NulByte", false,
         "The line holds a NUL byte; the text after it is not read."},
    Rule{rule::kNotCarriedOut, "NotCarriedOut", false,
         "The statement is one the runner does not carry out; it refuses the script."},
    Rule{rule::kStatementForm, "StatementForm", false,
         "The runner refuses the statement's form: a missing name, an IF condition it cannot "
         "read, a statement ALLPARAMS may not repeat."},
    Rule{rule::kBlockMismatch, "BlockMismatch", false,
         "IF, ELSE and ENDIF do not match; the runner refuses the script."},
    Rule{rule::kUndeclared, "Undeclared", false,
         "A variable is assigned but never declared; the runner refuses the script."},
    Rule{rule::kNoSuchLabel, "NoSuchLabel", false,
         "A GOTO names a label that is nowhere in the script; the runner refuses it."},
    Rule{rule::kLabelTwice, "LabelTwice", false,
         "A label is defined twice; the runner refuses the script."},
    Rule{rule::kIncludeUnreadable, "IncludeUnreadable", false,
         "The file an #INCLUDE names cannot be read; the runner refuses the script."},
    Rule{rule::kNulCharacter, "NulCharacter", false,
         "A NUL character; the runner refuses the script."},
    Rule{rule::kBusyLoop, "BusyLoop", true,
         "A GOTO jumps back with nothing between that waits, asks or tests: the loop never "
         "ends."},
};

}  // namespace

std::span<const Rule> AllRules() { return kRules; }
