#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a remote folder. Times are seconds since 1970, UTC; -1 when the server gave none.
struct RemoteEntry {
  std::string name;
  bool isDir = false;
  std::int64_t size = -1;
  std::int64_t mtime = -1;
};

// The entries of an MLSD listing, without "." and "..".
std::vector<RemoteEntry> ParseMlsd(std::string_view listing);
// One MLSD/MLST fact line ("type=file;size=3;modify=20261222003000; name"); the name is taken
// after the first blank.
std::optional<RemoteEntry> ParseMlsdLine(std::string_view line);
// The entries of a Unix-style LIST listing ("-rw-r--r-- 1 u g 3 Dec 22 00:30 name"), without
// times, "." and "..". Lines of other forms are skipped.
std::vector<RemoteEntry> ParseUnixList(std::string_view listing);
// "YYYYMMDDHHMMSS" (optionally with fractions) as seconds since 1970, UTC; -1 when malformed.
std::int64_t ParseFtpTime(std::string_view text);
std::string FormatFtpTime(std::int64_t seconds);
