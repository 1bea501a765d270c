#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a remote folder. Times are seconds since 1970, UTC; -1 when the server gave none.
// Sizes and times that are out of range count as not given. Names are as the server sent them.
struct RemoteEntry {
  std::string name;
  bool isDir = false;
  std::int64_t size = -1;
  std::int64_t mtime = -1;
  // A symbolic link: its size and time are the link's own, not what it points to. The target
  // as the listing wrote it, where it did ("../x", "/srv/x"); empty when it is not known.
  bool isLink = false;
  std::string linkTarget = {};
};

// The entries of an MLSD listing, without "." and "..".
std::vector<RemoteEntry> ParseMlsd(std::string_view listing);
// One MLSD/MLST fact line ("type=file;size=3;modify=20261222003000; name"); the name is taken
// after the first blank.
std::optional<RemoteEntry> ParseMlsdLine(std::string_view line);
// The entries of a Unix-style LIST listing ("-rw-r--r-- 1 u g 3 Dec 22 00:30 name"), without
// times, "." and "..". Lines of other forms are skipped.
std::vector<RemoteEntry> ParseUnixList(std::string_view listing);
// The last second of the year 9999, the latest time an FTP time stamp can write.
inline constexpr std::int64_t kLatestFtpTime = 253'402'300'799;

// Why a name from a listing may not become a file or folder here: empty, "." or "..", a path
// rather than a name (it holds "/"), or a control character. Empty when the name is safe to join
// to the destination folder.
std::string UnsafeEntryName(std::string_view name);

// A size as a server writes it (decimal digits, at most 18); -1 for anything else.
std::int64_t ParseSize(std::string_view text);

// "YYYYMMDDHHMMSS" (optionally with fractions) as seconds since 1970, UTC; -1 when malformed or
// outside the years 1970 to 9999.
std::int64_t ParseFtpTime(std::string_view text);
// The time of a LIST line's three date fields, in UTC: "Dec 22 06:52" (within the last half year:
// this year, unless that lies more than a day ahead of `now`) or "Dec 22 2025" (midnight); -1 when
// they are no date.
std::int64_t ParseListTime(std::string_view month, std::string_view day,
                           std::string_view timeOrYear, std::int64_t now);
// The same form; empty for a time outside those years.
std::string FormatFtpTime(std::int64_t seconds);
