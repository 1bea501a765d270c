#include "cli/VxcheckMain.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/FileCheck.h"
#include "cli/Output.h"
#include "cli/RunnerCheck.h"
#include "cli/ScriptWalk.h"
#include "script/CheckScriptSyntax.h"
#include "script/ExitCodes.h"
#include "script/ScriptFile.h"
#include "std/CodePage1252.h"
#include "std/EscapeControls.h"

namespace {

constexpr const char* kUsage =
    "usage: Vxcheck [--all] [--runner] [--format text|gcc|json|sarif|checkstyle]\n"
    "               [--dial-entry NAME]... [--stdin-name NAME] FILE|FOLDER|-...\n"
    "Checks that every line of each script is blank, a comment, a label or begins with a\n"
    "command of the language, and that DIALENTRY= names one of the given dial entries.\n"
    "A FOLDER is walked for *.ftp files; - reads a script from standard input.\n"
    "  --all               report every faulty line, not only the first of each file\n"
    "  --runner            also report what the runner refuses before a run (a fault), and warn\n"
    "                      of what it runs but likely not as meant (a loop that never ends)\n"
    "  --dial-entry NAME   a dial-up entry name that DIALENTRY= lines may use (repeatable)\n"
    "  --stdin-name NAME   the name standard input is reported by (default <stdin>); its\n"
    "                      relative includes are looked for beside it\n"
    "  --format gcc        FILE:LINE:COLUMN: error: MESSAGE, one a line, for CI problem matchers\n"
    "  --format json       one JSON array of {file, line, column, severity, rule, message, text}\n"
    "  --format sarif      a SARIF 2.1.0 log, for code scanning\n"
    "  --format checkstyle checkstyle XML\n"
    "  --version           print the version\n"
    "Exit status: 0 all files pass (warnings or not), 1 a faulty line or, with --runner, what\n"
    "the runner refuses was found, 2 usage error or unreadable file.\n";

constexpr std::string_view kStdin = "-";
// Standard input is read up to this size; more is refused as an unreadable file.
constexpr std::size_t kStdinLimit = std::size_t{1} << 30;

enum class Format { Text, Gcc, Json, Sarif, Checkstyle };

struct Options {
  bool all = false;
  bool runner = false;
  Format format = Format::Text;
  std::vector<std::string> dialEntries;
  std::vector<std::string> files;
  std::string stdinName = "<stdin>";
};

enum class Parsed { Check, Help, Version, BadUsage };

// The value of an option given as "--name VALUE" or "--name=VALUE"; nullopt (reported on `err`)
// when it is missing.
std::optional<std::string_view> Value(int argc, const char* const* argv, int& i,
                                      std::string_view name, FILE* err) {
  const std::string_view arg = argv[i];
  if (arg.size() > name.size()) return arg.substr(name.size() + 1);
  if (i + 1 >= argc) {
    std::fprintf(err, "Vxcheck: %s needs a value\n%s", std::string(name).c_str(), kUsage);
    return std::nullopt;
  }
  return std::string_view(argv[++i]);
}

bool Is(std::string_view arg, std::string_view name) {
  return arg == name ||
         (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
}

// Bad usage is reported on `err` before it returns.
Parsed ParseOptions(int argc, const char* const* argv, Options& options, FILE* err) {
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (onlyFiles || arg.empty() || arg[0] != '-' || arg == kStdin) {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--runner") {
      options.runner = true;
    } else if (Is(arg, "--dial-entry")) {
      const auto value = Value(argc, argv, i, "--dial-entry", err);
      if (!value) return Parsed::BadUsage;
      options.dialEntries.emplace_back(*value);
    } else if (Is(arg, "--stdin-name")) {
      const auto value = Value(argc, argv, i, "--stdin-name", err);
      if (!value) return Parsed::BadUsage;
      options.stdinName = *value;
    } else if (Is(arg, "--format")) {
      const auto value = Value(argc, argv, i, "--format", err);
      if (!value) return Parsed::BadUsage;
      static constexpr std::pair<std::string_view, Format> kFormats[] = {
          {"text", Format::Text},
          {"gcc", Format::Gcc},
          {"json", Format::Json},
          {"sarif", Format::Sarif},
          {"checkstyle", Format::Checkstyle}};
      const auto* found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                       [&](const auto& f) { return f.first == *value; });
      if (found == std::end(kFormats)) {
        std::fprintf(err,
                     "Vxcheck: --format takes text, gcc, json, sarif or checkstyle, not %s\n%s",
                     EscapeControls(*value).c_str(), kUsage);
        return Parsed::BadUsage;
      }
      options.format = found->second;
    } else if (arg == "--help" || arg == "-h") {
      return Parsed::Help;
    } else if (arg == "--version") {
      return Parsed::Version;
    } else {
      std::fprintf(err, "Vxcheck: unknown option %s\n%s", EscapeControls(arg).c_str(), kUsage);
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

std::string ReadAllOf(FILE* in) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
    bytes.append(buffer, n);
    if (bytes.size() > kStdinLimit) {
      throw std::runtime_error("standard input holds more than 1 GiB");
    }
    if (n < sizeof buffer) {
      if (std::ferror(in)) throw std::runtime_error("cannot read standard input");
      return bytes;
    }
  }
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

int VxcheckMain(int argc, const char* const* argv, FILE* out, FILE* err, FILE* in) {
  Options options;
  switch (ParseOptions(argc, argv, options, err)) {
    case Parsed::BadUsage:
      return kCheckUsage;
    case Parsed::Help:
      std::fputs(kUsage, out);
      return kCheckPassed;
    case Parsed::Version:
      std::fputs("Vxcheck " VX_VERSION_TEXT "\n", out);
      return kCheckPassed;
    case Parsed::Check:
      break;
  }
  std::vector<std::string> dialEntries;
  for (const std::string& name : options.dialEntries) dialEntries.push_back(ScriptBytesOf(name));
  bool anyFaulty = false;
  std::vector<std::string> unreadable;
  auto failed = [&](const std::string& what) {
    std::fprintf(err, "Vxcheck: %s\n", EscapeControls(what).c_str());
    unreadable.push_back(what);
  };
  const bool streamed = options.format == Format::Text || options.format == Format::Gcc;
  std::vector<Report> reports;
  std::vector<std::string> checked;
  auto report = [&](Report r) {
    anyFaulty = anyFaulty || !r.warning;
    if (options.format == Format::Text) {
      WriteText(out, r);
    } else if (options.format == Format::Gcc) {
      WriteGcc(out, r);
    } else {
      reports.push_back(std::move(r));
    }
  };
  // One script: a file, or standard input (`stdinBytes`).
  auto check = [&](const std::string& file, const std::string* stdinBytes) {
    const std::vector<LineFault> faults =
        stdinBytes ? CheckScriptText(*stdinBytes, dialEntries, options.all)
                   : CheckScriptFile(file, dialEntries, options.all);
    checked.push_back(file);
    for (const LineFault& fault : faults) {
      report({file, fault.line + 1, fault.column + 1, 0, false, fault.rule, Message(fault),
              fault.text});
    }
    if (!options.runner) return;
    // The text ends at a NUL, which the line check reports as a fault of its own.
    const std::vector<std::string> lines =
        SplitScriptBytes(stdinBytes ? *stdinBytes : ReadFileBytes(file));
    for (const Finding& f : RunnerFindings(lines, file, dialEntries)) {
      report({file, f.line + 1, f.start + 1, f.end + 1, f.level == Finding::Level::Warning, f.rule,
              f.message, ShownLine(lines[f.line])});
    }
  };
  for (const std::string& arg : options.files) {
    try {
      if (arg == kStdin) {
        const std::string bytes = ReadAllOf(in);
        check(options.stdinName, &bytes);
        continue;
      }
      std::error_code ec;
      if (!std::filesystem::is_directory(arg, ec)) {
        check(arg, nullptr);
        continue;
      }
      for (const std::string& file : ScriptsBelow(arg)) {
        try {
          check(file, nullptr);
        } catch (const std::exception& e) {
          failed(e.what());
        }
      }
    } catch (const std::exception& e) {
      failed(e.what());
    }
    if (streamed) std::fflush(out);
  }
  const std::string cwd = std::filesystem::current_path().lexically_normal().string();
  switch (options.format) {
    case Format::Text:
    case Format::Gcc:
      break;
    case Format::Json:
      std::fputs(JsonReport(reports).c_str(), out);
      break;
    case Format::Sarif:
      std::fputs(SarifReport(reports, unreadable, cwd).c_str(), out);
      break;
    case Format::Checkstyle:
      std::fputs(CheckstyleReport(reports, checked).c_str(), out);
      break;
  }
  std::fflush(out);
  if (!unreadable.empty()) return kCheckUsage;
  return anyFaulty ? kCheckFoundFault : kCheckPassed;
}
