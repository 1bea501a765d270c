#include "cli/VxcheckMain.h"

#include <cwchar>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/FileCheck.h"
#include "cli/RunnerCheck.h"
#include "script/CheckScriptSyntax.h"
#include "script/ExitCodes.h"
#include "script/ScriptFile.h"
#include "std/CodePage1252.h"
#include "std/EscapeControls.h"

namespace {

constexpr const char* kUsage =
    "usage: Vxcheck [--all] [--runner] [--format text|gcc|json] [--dial-entry NAME]... FILE...\n"
    "Checks that every line of each script is blank, a comment, a label or begins with a\n"
    "command of the language, and that DIALENTRY= names one of the given dial entries.\n"
    "  --all               report every faulty line, not only the first of each file\n"
    "  --runner            also report what the runner refuses before a run (a fault), and warn\n"
    "                      of what it runs but likely not as meant (a loop that never ends)\n"
    "  --dial-entry NAME   a dial-up entry name that DIALENTRY= lines may use (repeatable)\n"
    "  --format gcc        FILE:LINE:COLUMN: error: MESSAGE, one a line, for CI problem matchers\n"
    "  --format json       one JSON array of {file, line, column, message, text} objects\n"
    "Exit status: 0 all files pass (warnings or not), 1 a faulty line or, with --runner, what\n"
    "the runner refuses was found, 2 usage error or unreadable file.\n";

enum class Format { Text, Gcc, Json };

struct Options {
  bool all = false;
  bool runner = false;
  Format format = Format::Text;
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
    } else if (arg == "--runner") {
      options.runner = true;
    } else if (arg == "--dial-entry") {
      if (i + 1 >= argc) {
        std::fprintf(err, "Vxcheck: --dial-entry needs a name\n%s", kUsage);
        return Parsed::BadUsage;
      }
      options.dialEntries.emplace_back(argv[++i]);
    } else if (arg.substr(0, 13) == "--dial-entry=") {
      options.dialEntries.emplace_back(arg.substr(13));
    } else if (arg == "--format" || arg.substr(0, 9) == "--format=") {
      std::string_view value;
      if (arg == "--format") {
        if (i + 1 >= argc) {
          std::fprintf(err, "Vxcheck: --format needs text, gcc or json\n%s", kUsage);
          return Parsed::BadUsage;
        }
        value = argv[++i];
      } else {
        value = arg.substr(9);
      }
      if (value == "text") {
        options.format = Format::Text;
      } else if (value == "gcc") {
        options.format = Format::Gcc;
      } else if (value == "json") {
        options.format = Format::Json;
      } else {
        std::fprintf(err, "Vxcheck: --format takes text, gcc or json, not %s\n%s",
                     EscapeControls(value).c_str(), kUsage);
        return Parsed::BadUsage;
      }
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

std::string Message(const LineFault& fault) {
  return fault.why.empty() ? std::string("no command of the language begins this line") : fault.why;
}

void Report(FILE* out, Format format, const std::string& file, const LineFault& fault) {
  if (format == Format::Gcc) {
    std::fprintf(out, "%s:%zu:%zu: error: %s: %s\n", EscapeControls(file).c_str(), fault.line + 1,
                 fault.column + 1, Message(fault).c_str(), fault.text.c_str());
    return;
  }
  std::fprintf(out, "%s:%zu: %s", EscapeControls(file).c_str(), fault.line + 1, fault.text.c_str());
  if (!fault.why.empty()) std::fprintf(out, " (%s)", fault.why.c_str());
  std::fputc('\n', out);
}

// A finding of the runner's check, the line's bytes as `text` (cut and escaped as LineFault's).
struct RunnerFinding {
  const Finding& finding;
  std::string text;
  bool warning() const { return finding.level == Finding::Level::Warning; }
};

void Report(FILE* out, Format format, const std::string& file, const RunnerFinding& f) {
  if (format == Format::Gcc) {
    std::fprintf(out, "%s:%zu:%zu: %s: %s: %s\n", EscapeControls(file).c_str(), f.finding.line + 1,
                 f.finding.start + 1, f.warning() ? "warning" : "error", f.finding.message.c_str(),
                 f.text.c_str());
    return;
  }
  std::fprintf(out, "%s:%zu: %s (%s%s)\n", EscapeControls(file).c_str(), f.finding.line + 1,
               f.text.c_str(), f.warning() ? "warning: " : "", f.finding.message.c_str());
}

// Script bytes (Windows-1252) as UTF-8, for JSON.
std::string Utf8(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) {
    const char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(b));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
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
  nlohmann::json all = nlohmann::json::array();
  for (const std::string& file : options.files) {
    try {
      const std::vector<LineFault> faults = CheckScriptFile(file, dialEntries, options.all);
      for (const LineFault& fault : faults) {
        if (options.format == Format::Json) {
          all.push_back({{"file", file},
                         {"line", fault.line + 1},
                         {"column", fault.column + 1},
                         {"severity", "error"},
                         {"message", Message(fault)},
                         {"text", Utf8(fault.text)}});
        } else {
          Report(out, options.format, file, fault);
        }
      }
      anyFaulty = anyFaulty || !faults.empty();
      if (options.runner) {
        // The text ends at a NUL, which the line check reports as a fault of its own.
        const std::vector<std::string> lines = SplitScriptBytes(ReadFileBytes(file));
        const std::vector<Finding> found = RunnerFindings(lines, file, dialEntries);
        for (const Finding& finding : found) {
          const RunnerFinding f{finding, ShownLine(lines[finding.line])};
          if (options.format == Format::Json) {
            all.push_back({{"file", file},
                           {"line", finding.line + 1},
                           {"column", finding.start + 1},
                           {"severity", f.warning() ? "warning" : "error"},
                           {"message", finding.message},
                           {"text", Utf8(f.text)}});
          } else {
            Report(out, options.format, file, f);
          }
          anyFaulty = anyFaulty || !f.warning();
        }
      }
    } catch (const std::exception& e) {
      std::fprintf(err, "Vxcheck: %s\n", EscapeControls(e.what()).c_str());
      anyUnreadable = true;
    }
  }
  if (options.format == Format::Json) {
    const std::string text = all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
  }
  std::fflush(out);
  if (anyUnreadable) return kCheckUsage;
  return anyFaulty ? kCheckFoundFault : kCheckPassed;
}
