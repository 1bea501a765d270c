#include "cli/VxcheckMain.h"

#include <cwchar>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/FileCheck.h"
#include "script/CheckScriptSyntax.h"
#include "script/ExitCodes.h"
#include "std/CodePage1252.h"
#include "std/EscapeControls.h"

namespace {

constexpr const char* kUsage =
    "usage: Vxcheck [--all] [--dial-entry NAME]... FILE...\n"
    "Checks that every line of each script is blank, a comment, a label or begins with a\n"
    "command of the language, and that DIALENTRY= names one of the given dial entries.\n"
    "  --all               report every faulty line, not only the first of each file\n"
    "  --dial-entry NAME   a dial-up entry name that DIALENTRY= lines may use (repeatable)\n"
    "Exit status: 0 all files pass, 1 a faulty line was found, 2 usage error or unreadable file.\n";

struct Options {
  bool all = false;
  std::vector<std::string> dialEntries;
  std::vector<std::string> files;
};

enum class Parsed { Check, Help, BadUsage };

// Bad usage is reported on `err` before it returns.
Parsed ParseOptions(int argc, const char* const* argv, Options& options, FILE* err) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--dial-entry") {
      if (i + 1 >= argc) {
        std::fprintf(err, "Vxcheck: --dial-entry needs a name\n%s", kUsage);
        return Parsed::BadUsage;
      }
      options.dialEntries.emplace_back(argv[++i]);
    } else if (arg.substr(0, 13) == "--dial-entry=") {
      options.dialEntries.emplace_back(arg.substr(13));
    } else if (arg == "--help" || arg == "-h") {
      return Parsed::Help;
    } else {
      std::fprintf(err, "Vxcheck: unknown option %s\n%s", argv[i], kUsage);
      return Parsed::BadUsage;
    }
  }
  if (options.files.empty()) {
    std::fprintf(err, "Vxcheck: no script file given\n%s", kUsage);
    return Parsed::BadUsage;
  }
  return Parsed::Check;
}

void Report(FILE* out, const std::string& file, const LineFault& fault) {
  std::fprintf(out, "%s:%zu: %s", EscapeControls(file).c_str(), fault.line + 1, fault.text.c_str());
  if (!fault.why.empty()) std::fprintf(out, " (%s)", fault.why.c_str());
  std::fputc('\n', out);
}

// A dial-up entry name as typed, in the locale's encoding, as the Windows-1252 bytes a script
// holds; a character the code page cannot hold, or a byte the locale cannot read, stays as it is.
std::string ScriptBytesOf(const std::string& name) {
  std::string out;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < name.size();) {
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, name.data() + at, name.size() - at, &state);
    if (used == 0 || used > name.size() - at) {  // NUL, or not a character of the locale
      out.push_back(name[at++]);
      state = {};
      continue;
    }
    const std::optional<unsigned char> byte =
        wide <= 0xFFFF ? UnicodeToCp1252(static_cast<char16_t>(wide)) : std::nullopt;
    if (byte) {
      out.push_back(static_cast<char>(*byte));
    } else {
      out.append(name, at, used);
    }
    at += used;
  }
  return out;
}

}  // namespace

int VxcheckMain(int argc, const char* const* argv, FILE* out, FILE* err) {
  Options options;
  switch (ParseOptions(argc, argv, options, err)) {
    case Parsed::BadUsage:
      return kCheckUsage;
    case Parsed::Help:
      std::fputs(kUsage, out);
      return kCheckPassed;
    case Parsed::Check:
      break;
  }
  std::vector<std::string> dialEntries;
  for (const std::string& name : options.dialEntries) dialEntries.push_back(ScriptBytesOf(name));
  bool anyFaulty = false;
  bool anyUnreadable = false;
  for (const std::string& file : options.files) {
    try {
      const std::vector<LineFault> faults = CheckScriptFile(file, dialEntries, options.all);
      for (const LineFault& fault : faults) Report(out, file, fault);
      anyFaulty = anyFaulty || !faults.empty();
    } catch (const std::exception& e) {
      std::fprintf(err, "Vxcheck: %s\n", EscapeControls(e.what()).c_str());
      anyUnreadable = true;
    }
  }
  std::fflush(out);
  if (anyUnreadable) return kCheckUsage;
  return anyFaulty ? kCheckFoundFault : kCheckPassed;
}
