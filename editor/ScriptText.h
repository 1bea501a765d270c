#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

// Script lines as the editor holds them (Unicode) and as a file stores them (Windows-1252 bytes).

// The characters of a text as UTF-16 code units, without a copy.
inline std::u16string_view Utf16View(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}
inline std::u16string_view Utf16View(QStringView s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

// A line of the program's own (a template, a name) as the editor holds it.
QString LineFromBytes(std::string_view line);

template <typename Lines>
QStringList LinesFromBytes(const Lines& lines) {
  QStringList out;
  for (std::string_view line : lines) out << LineFromBytes(line);
  return out;
}

// The lines joined by "\n", as the editor takes a whole text.
QString TextFromBytes(const std::vector<std::string_view>& lines);

// A line for keyword matching: characters the code page cannot hold become "?".
std::string LineToBytesLossy(const QString& line);

// The lines as bytes; throws PlatformError naming the first line (from 1) and character that the
// code page cannot hold.
std::vector<std::string> LinesToBytes(const QStringList& lines);

// The lines as bytes in one buffer, for work on many lines without a string for each.
struct ScriptBytes {
  std::string bytes;
  std::vector<size_t> ends;  // line i is the bytes from ends[i - 1] (0 for the first) to ends[i]
  size_t size() const { return ends.size(); }
  std::string_view operator[](size_t i) const {
    const size_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes).substr(from, ends[i] - from);
  }
};
// The same refusal as LinesToBytes.
ScriptBytes LinesToByteBlock(const QStringList& lines);
