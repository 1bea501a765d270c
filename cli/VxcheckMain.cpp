#include "cli/VxcheckMain.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/MappedFile.h"
#include "script/CheckScriptSyntax.h"
#include "script/ExitCodes.h"
#include "script/ScriptFile.h"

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

void Report(FILE* out, const std::string& file, size_t lineIndex, std::string_view line,
            std::string_view why) {
  std::fprintf(out, "%s:%zu: ", file.c_str(), lineIndex + 1);
  std::fwrite(line.data(), 1, line.size(), out);
  if (!why.empty()) std::fprintf(out, " (%.*s)", static_cast<int>(why.size()), why.data());
  std::fputc('\n', out);
}

// True when the file has a faulty line.
bool CheckFile(const std::string& file, std::string_view bytes, const Options& options, FILE* out) {
  bool faulty = false;
  size_t index = 0;
  ForEachScriptLine(bytes, [&](std::string_view line) {
    LineVerdict v = CheckScriptLine(line, options.dialEntries);
    if (v.faulty) {
      Report(out, file, index, line, v.text);
      faulty = true;
    }
    ++index;
    return options.all || !faulty;
  });
  return faulty;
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
  bool anyFaulty = false;
  bool anyUnreadable = false;
  for (const std::string& file : options.files) {
    try {
      MappedFile mapped(file);
      anyFaulty = CheckFile(file, mapped.Bytes(), options, out) || anyFaulty;
    } catch (const std::exception& e) {
      std::fprintf(err, "Vxcheck: %s\n", e.what());
      anyUnreadable = true;
    }
  }
  std::fflush(out);
  if (anyUnreadable) return kCheckUsage;
  return anyFaulty ? kCheckFoundFault : kCheckPassed;
}
