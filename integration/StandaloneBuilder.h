#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The files a standalone program needs beside it, judged from the commands its script uses.
struct ExtraFileKinds {
  bool dial = false;
  bool include = false;
  bool encryption = false;
  bool zip = false;
  bool Any() const { return dial || include || encryption || zip; }
};

// The kinds of one script line (as bytes), trimmed and upper-cased: "DIAL" alone, "#INCLUDE ",
// "ENCRYPTFILE " or "DECRYPTFILE ", and "ZIP" or "UNZIP" at its start.
void AddExtraFileKinds(std::string_view line, ExtraFileKinds& kinds);

// Fills the line slots of a standalone program's bytes: the slots are the "ZST" markers behind
// `start`, found with the scan of WriteMarkerSlot; the first takes "; Top", each later one the
// next line, passwords scrambled. A text shorter than 7 bytes is followed by zeros up to 7. The
// scan for each slot begins behind the text written before it, so a text that holds "ZST" is
// never taken for a slot. Returns the kinds of the lines.
//
// Throws std::runtime_error, changing nothing, when there are fewer slots than texts or a text
// would reach over the next slot's marker or past the end.
ExtraFileKinds PrepareScriptLines(std::span<char> bytes, std::span<const std::string_view> lines,
                                  std::size_t start, const std::function<void()>& advance = {});
// The same for lines held as strings.
ExtraFileKinds PrepareScript(std::span<char> bytes, const std::vector<std::string>& lines,
                             std::size_t start, const std::function<void()>& advance = {});

// Builds a standalone program at `target` from `stub`, the script's lines and paths: a copy of
// the stub with its path slots and then, behind the paths, its line slots filled, written to a
// temporary file beside the target, made executable and renamed over the target, so a failure
// leaves an existing file whole and nothing half-built behind. Throws PlatformError naming the file
// and the reason (a stub that cannot be read or lacks a slot, a target folder that cannot be
// written, a script with more lines than the stub has slots, a line too long for its slot, a
// character the code page cannot hold).
ExtraFileKinds BuildStandalone(const QString& stub, const QString& target,
                               const QString& scriptPath, const QString& runnerPath,
                               const QStringList& lines, const std::function<void()>& advance = {});

// The notice of the files to ship with the program; empty when it needs none.
QString ExtraFilesNotice(const ExtraFileKinds& kinds, const QString& programFolder);
