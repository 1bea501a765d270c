#include "runner/RemoteListing.h"

#include <ctime>

#include "script/ScriptArgs.h"
#include "std/TrimControl.h"

namespace {

template <typename F>
void ForEachLine(std::string_view text, F&& f) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool IsDots(std::string_view name) { return name == "." || name == ".."; }

// A decimal number of at most 18 digits, so that it never overflows; anything else is unknown.
bool ParseInt(std::string_view text, std::int64_t& out) {
  if (text.empty() || text.size() > 18) return false;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::int64_t ParseSize(std::string_view text) {
  std::int64_t size = -1;
  return ParseInt(TrimControl(text), size) ? size : -1;
}

std::string UnsafeEntryName(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (IsDots(name)) return "\"" + std::string(name) + "\" is no file name";
  if (name.find('/') != std::string_view::npos) return "a path, not a name";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return "a control character in the name";
  }
  return {};
}

std::int64_t ParseFtpTime(std::string_view text) {
  if (text.size() < 14) return -1;
  std::int64_t parts[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  // From 1970 to 9999; a second may be a leap second.
  const std::int64_t lowest[6] = {1970, 1, 1, 0, 0, 0};
  const std::int64_t highest[6] = {9999, 12, 31, 23, 59, 60};
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    if (!ParseInt(text.substr(at, static_cast<std::size_t>(widths[i])), parts[i])) return -1;
    if (parts[i] < lowest[i] || parts[i] > highest[i]) return -1;
    at += static_cast<std::size_t>(widths[i]);
  }
  std::tm tm{};
  tm.tm_year = static_cast<int>(parts[0] - 1900);
  tm.tm_mon = static_cast<int>(parts[1] - 1);
  tm.tm_mday = static_cast<int>(parts[2]);
  tm.tm_hour = static_cast<int>(parts[3]);
  tm.tm_min = static_cast<int>(parts[4]);
  tm.tm_sec = static_cast<int>(parts[5]);
  return static_cast<std::int64_t>(timegm(&tm));
}

std::string FormatFtpTime(std::int64_t seconds) {
  if (seconds < 0 || seconds > kLatestFtpTime) return {};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[20];
  std::strftime(buffer, sizeof buffer, "%Y%m%d%H%M%S", &tm);
  return buffer;
}

std::optional<RemoteEntry> ParseMlsdLine(std::string_view line) {
  if (!line.empty() && line.front() == ' ') line.remove_prefix(1);  // MLST's fact line
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  RemoteEntry entry;
  entry.name = std::string(line.substr(blank + 1));
  std::string_view facts = line.substr(0, blank);
  bool typed = false;
  bool everyoneMayWrite = false;
  while (!facts.empty()) {
    const std::size_t semi = facts.find(';');
    const std::string_view fact = facts.substr(0, semi);
    const std::size_t eq = fact.find('=');
    if (eq != std::string_view::npos) {
      const std::string key = AsciiUpperCopy(fact.substr(0, eq));
      const std::string_view value = fact.substr(eq + 1);
      if (key == "TYPE") {
        typed = true;
        const std::string type = AsciiUpperCopy(value);
        if (type == "CDIR" || type == "PDIR") return std::nullopt;
        entry.isDir = type == "DIR";
        // "OS.unix=symlink", or "OS.unix=slink:/target" as some servers write it.
        if (type.rfind("OS.UNIX=SYMLINK", 0) == 0 || type.rfind("OS.UNIX=SLINK", 0) == 0) {
          entry.isLink = true;
          const std::size_t colon = value.find(':');
          if (colon != std::string_view::npos)
            entry.linkTarget = std::string(value.substr(colon + 1));
        }
      } else if (key == "SIZE") {
        ParseInt(value, entry.size);
      } else if (key == "MODIFY") {
        entry.mtime = ParseFtpTime(value);
      } else if (key == "UNIX.MODE") {
        everyoneMayWrite = value == "0777" || value == "777";
      }
    }
    if (semi == std::string_view::npos) break;
    facts.remove_prefix(semi + 1);
  }
  if (!typed || entry.name.empty() || IsDots(entry.name)) return std::nullopt;
  // proftpd (without "FactsOptions UseSlink") gives a link as "type=file" with the link's own
  // size and mode 0777, the mode of every link. Such a size is not the file's, so it is not
  // told: the transfer learns the size from the server as it starts.
  if (!entry.isDir && !entry.isLink && everyoneMayWrite) entry.size = -1;
  return entry;
}

std::vector<RemoteEntry> ParseMlsd(std::string_view listing) {
  std::vector<RemoteEntry> out;
  ForEachLine(listing, [&out](std::string_view line) {
    if (std::optional<RemoteEntry> e = ParseMlsdLine(line)) out.push_back(std::move(*e));
  });
  return out;
}

std::int64_t ParseListTime(std::string_view month, std::string_view day,
                           std::string_view timeOrYear, std::int64_t now) {
  static constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int monthIndex = -1;
  for (int i = 0; i < 12; ++i) {
    if (month.size() == 3 && AsciiUpper(month[0]) == AsciiUpper(kMonths[i][0]) &&
        AsciiUpper(month[1]) == AsciiUpper(kMonths[i][1]) &&
        AsciiUpper(month[2]) == AsciiUpper(kMonths[i][2])) {
      monthIndex = i;
    }
  }
  std::int64_t dayNumber = 0;
  if (monthIndex < 0 || !ParseInt(day, dayNumber) || dayNumber < 1 || dayNumber > 31) return -1;
  std::tm tm{};
  tm.tm_mon = monthIndex;
  tm.tm_mday = static_cast<int>(dayNumber);
  const std::size_t colon = timeOrYear.find(':');
  if (colon == std::string_view::npos) {  // "Dec 22  2025": a date of another year, at midnight
    std::int64_t year = 0;
    if (!ParseInt(timeOrYear, year) || year < 1970 || year > 9999) return -1;
    tm.tm_year = static_cast<int>(year - 1900);
    return static_cast<std::int64_t>(timegm(&tm));
  }
  // "Dec 22 06:52": within the last half year, so this year unless that lies ahead.
  std::int64_t hour = 0;
  std::int64_t minute = 0;
  if (!ParseInt(timeOrYear.substr(0, colon), hour) ||
      !ParseInt(timeOrYear.substr(colon + 1), minute) || hour > 23 || minute > 59) {
    return -1;
  }
  tm.tm_hour = static_cast<int>(hour);
  tm.tm_min = static_cast<int>(minute);
  const std::time_t nowTime = static_cast<std::time_t>(now);
  std::tm today{};
  gmtime_r(&nowTime, &today);
  tm.tm_year = today.tm_year;
  std::int64_t t = static_cast<std::int64_t>(timegm(&tm));
  if (t > now + 24 * 3600) {
    --tm.tm_year;
    t = static_cast<std::int64_t>(timegm(&tm));
  }
  return t;
}

std::vector<RemoteEntry> ParseUnixList(std::string_view listing) {
  std::vector<RemoteEntry> out;
  ForEachLine(listing, [&out](std::string_view line) {
    if (line.empty() || (line.front() != '-' && line.front() != 'd' && line.front() != 'l')) return;
    // Eight fields (mode, links, owner, group, size, month, day, time or year), then the name.
    std::size_t at = 0;
    std::string_view fields[8];
    for (auto& field : fields) {
      while (at < line.size() && line[at] == ' ') ++at;
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ') ++at;
      field = line.substr(start, at - start);
      if (field.empty()) return;
    }
    if (at >= line.size()) return;
    std::string_view name = line.substr(at + 1);
    RemoteEntry e;
    e.isDir = line.front() == 'd';
    if (line.front() == 'l') {
      e.isLink = true;
      const std::size_t arrow = name.find(" -> ");
      if (arrow != std::string_view::npos) {
        e.linkTarget = std::string(name.substr(arrow + 4));
        name = name.substr(0, arrow);
      }
    }
    e.name = std::string(name);
    if (!ParseInt(fields[4], e.size)) e.size = -1;
    e.mtime = ParseListTime(fields[5], fields[6], fields[7],
                            static_cast<std::int64_t>(std::time(nullptr)));
    if (!e.name.empty() && !IsDots(e.name)) out.push_back(std::move(e));
  });
  return out;
}
