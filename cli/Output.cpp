#include "cli/Output.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "script/Rules.h"
#include "std/EscapeControls.h"
#include "std/Utf8Text.h"
#include "std/XmlText.h"

#ifndef VX_VERSION_TEXT
#error "VX_VERSION_TEXT is set by the build"
#endif

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The byte must be unsigned: both nibbles index the digit table, and a negative char shifted right
// would index before it. Byte 0x1B gives "\x1b".
std::string Escaped(unsigned char byte) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  return std::string("\\x") + kLowerHex[byte >> 4] + kLowerHex[byte & 15];
}

// Both results are string literals and so end in a NUL, which WriteGcc relies on when it hands
// data() to "%s".
std::string_view Severity(const Report& r) { return r.warning ? "warning" : "error"; }

// Asked by WriteText alone; the other formats carry the message for this rule too.
bool ShowsMessage(const Report& r) { return r.rule != rule::kNotAStatement; }

// Text for an XML attribute: markup characters as references; control characters are already
// escaped in every text a report holds.
std::string XmlAttribute(std::string_view text) { return EscapeXml(EscapeControls(text), true); }

}  // namespace

void WriteText(FILE* out, const Report& r) {
  std::fprintf(out, "%s:%zu: %s", EscapeControls(r.file).c_str(), r.line, r.text.c_str());
  if (ShowsMessage(r)) {
    std::fprintf(out, " (%s%s)", r.warning ? "warning: " : "", EscapeControls(r.message).c_str());
  }
  std::fputc('\n', out);
}

void WriteGcc(FILE* out, const Report& r) {
  std::fprintf(out, "%s:%zu:%zu: %s: %s: %s\n", EscapeControls(r.file).c_str(), r.line, r.column,
               Severity(r).data(), EscapeControls(r.message).c_str(), r.text.c_str());
}

// Copies whole UTF-8 characters and escapes what is left over, so the bytes "caf" 0xE9 become
// "caf\xe9". Control characters are valid UTF-8 and pass through the loop, which is why
// EscapeControls runs on the result.
std::string Utf8Name(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t n = Utf8SequenceLength(name.substr(at));
    if (n == 0) {
      out += Escaped(static_cast<unsigned char>(name[at]));
      // Skipping a single byte lets a valid character right after the bad one still be recognised.
      ++at;
    } else {
      out.append(name, at, n);
      at += n;
    }
  }
  return EscapeControls(out);
}

std::string UriOf(const std::string& file, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path path = fs::absolute(file, ec).lexically_normal();
  std::string shown = path.string();
  bool relative = false;
  if (!ec && !folder.empty()) {
    const fs::path rel = path.lexically_relative(folder);
    // The first component is compared as a whole: "../x" lies outside the folder, but a name such
    // as "..x" inside it still counts as below. "." means the file is the folder itself, which has
    // no useful relative name.
    if (!rel.empty() && *rel.begin() != ".." && rel != ".") {
      shown = rel.generic_string();
      relative = true;
    }
  }
  std::string uri = relative ? "" : "file://";
  for (const char c : shown) {
    const auto u = static_cast<unsigned char>(c);
    // A colon is not in this list and becomes "%3A", so the first part of a relative name cannot
    // be mistaken for a URI scheme. A space becomes "%20".
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    }
  }
  return uri;
}

std::string JsonReport(const std::vector<Report>& reports) {
  nlohmann::json all = nlohmann::json::array();
  for (const Report& r : reports) {
    all.push_back({{"file", Utf8Name(r.file)},
                   {"line", r.line},
                   {"column", r.column},
                   {"severity", Severity(r)},
                   {"rule", r.rule},
                   {"message", EscapeControls(r.message)},
                   {"text", r.text}});
  }
  // With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the default handler
  // would throw and lose the whole report.
  return all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string SarifReport(const std::vector<Report>& reports,
                        const std::vector<std::string>& unreadable, const std::string& folder) {
  using nlohmann::json;
  json rules = json::array();
  for (const Rule& rule : AllRules()) {
    rules.push_back({{"id", rule.id},
                     {"name", rule.name},
                     {"shortDescription", {{"text", rule.summary}}},
                     {"defaultConfiguration", {{"level", rule.warning ? "warning" : "error"}}},
                     {"helpUri", "man:vxcheck(1)"}});
  }
  json results = json::array();
  for (const Report& r : reports) {
    json region = {{"startLine", r.line}, {"startColumn", r.column}};
    // An unknown end is 0, and an end at or before the start would mark nothing, so the property
    // is left out in both cases.
    if (r.endColumn > r.column) region["endColumn"] = r.endColumn;
    region["snippet"] = {{"text", r.text}};
    json result = {
        {"ruleId", r.rule},
        {"level", Severity(r)},
        {"message", {{"text", EscapeControls(r.message)}}},
        {"locations",
         json::array(
             {{{"physicalLocation",
                {{"artifactLocation", {{"uri", UriOf(r.file, folder)}, {"uriBaseId", "%SRCROOT%"}}},
                 {"region", region}}}}})}};
    const auto& all = AllRules();
    // The index points into the driver's rules array, which was filled from AllRules() in the same
    // order. A rule id that is not in the table simply gets no index.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].id == r.rule) result["ruleIndex"] = i;
    }
    results.push_back(std::move(result));
  }
  json notifications = json::array();
  for (const std::string& message : unreadable) {
    notifications.push_back({{"level", "error"}, {"message", {{"text", Utf8Name(message)}}}});
  }
  std::string root = UriOf(folder, "");
  if (!root.ends_with('/')) root += '/';
  // executionSuccessful tells whether every input could be read; faults found in scripts do not
  // make it false.
  const json log = {
      {"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
      {"version", "2.1.0"},
      {"runs", json::array({{{"tool",
                              {{"driver",
                                {{"name", "Vxcheck"},
                                 {"version", VX_VERSION_TEXT},
                                 {"semanticVersion", VX_VERSION_TEXT ".0"},
                                 {"rules", rules}}}}},
                             {"originalUriBaseIds", {{"%SRCROOT%", {{"uri", root}}}}},
                             {"columnKind", "utf16CodeUnits"},
                             {"invocations",
                              json::array({{{"executionSuccessful", unreadable.empty()},
                                            {"toolExecutionNotifications", notifications}}})},
                             {"results", results}}})}};
  return log.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::string CheckstyleReport(const std::vector<Report>& reports,
                             const std::vector<std::string>& files) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n";
  // One cursor runs through the reports across all files, so reports must be grouped by file and
  // come in the order of `files`. A report out of order would stop the cursor there, and the ones
  // after it would be missing as well. A file without reports gets an empty element.
  std::size_t next = 0;
  for (const std::string& file : files) {
    xml += "  <file name=\"" + XmlAttribute(Utf8Name(file)) + "\">\n";
    for (; next < reports.size() && reports[next].file == file; ++next) {
      const Report& r = reports[next];
      xml += "    <error line=\"" + std::to_string(r.line) + "\" column=\"" +
             std::to_string(r.column) + "\" severity=\"" + std::string(Severity(r)) +
             "\" message=\"" + XmlAttribute(r.message) + "\" source=\"" + std::string(r.rule) +
             "\"/>\n";
    }
    xml += "  </file>\n";
  }
  xml += "</checkstyle>\n";
  return xml;
}
