#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// One thing Vxcheck found, ready for any of its formats.
struct Report {
  std::string file;           // as named on the command line (or found below a folder)
  std::size_t line = 0;       // counted from 1
  std::size_t column = 0;     // counted from 1, in UTF-16 code units (bytes, in the line check)
  std::size_t endColumn = 0;  // just past the part the message is about; 0 when not known
  bool warning = false;       // else an error
  std::string_view rule;      // its id (script/Rules.h)
  std::string message;        // UTF-8
  std::string text;           // the line, UTF-8, cut and escaped (ShownLine)
};

// FILE:LINE: <line> (MESSAGE), "(warning: MESSAGE)" for a warning, nothing for a line that begins
// with no command.
void WriteText(FILE* out, const Report& r);

// FILE:LINE:COLUMN: error: MESSAGE: <line>, or warning:.
void WriteGcc(FILE* out, const Report& r);

// A file name for a format that must be UTF-8: as it is when it is UTF-8, each byte that is not
// part of a UTF-8 character (and each control character) written as "\x" and two hex digits.
std::string Utf8Name(std::string_view name);

// The name as a URI reference: relative to `folder` (an absolute, normal path) when it lies below
// it, else a file: URI; every byte but unreserved characters and "/" percent-encoded.
std::string UriOf(const std::string& file, const std::string& folder);

// One JSON array of {file, line, column, severity, rule, message, text}.
std::string JsonReport(const std::vector<Report>& reports);

// A SARIF 2.1.0 log of one run: the tool with every rule, a result for each report, and a
// notification for each file that could not be read. URIs relative to `folder`, which is given
// as %SRCROOT%.
std::string SarifReport(const std::vector<Report>& reports,
                        const std::vector<std::string>& unreadable, const std::string& folder);

// Checkstyle XML: a <file> for each checked file, in order, with an <error> for each report.
std::string CheckstyleReport(const std::vector<Report>& reports,
                             const std::vector<std::string>& files);
