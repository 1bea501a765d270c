#include "editor/ScriptText.h"

#include "platform/PlatformError.h"
#include "std/CodePage1252.h"

QString LineFromBytes(std::string_view line) {
  return QString::fromStdU16String(Cp1252Decode(line));
}

QString TextFromBytes(const std::vector<std::string_view>& lines) {
  size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (std::string_view line : lines) size += line.size();
  QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
  auto* out = reinterpret_cast<char16_t*>(text.data());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) *out++ = u'\n';
    // Each byte widened as it is, which the compiler does many at a time; then, only where a
    // byte is not ASCII, the code page's character in its place.
    const auto* bytes = reinterpret_cast<const unsigned char*>(lines[i].data());
    const size_t n = lines[i].size();
    unsigned char seen = 0;
    for (size_t k = 0; k < n; ++k) {
      out[k] = bytes[k];
      seen |= bytes[k];
    }
    if (seen >= 0x80) {
      for (size_t k = 0; k < n; ++k) {
        if (bytes[k] >= 0x80) out[k] = Cp1252ToUnicode(bytes[k]);
      }
    }
    out += n;
  }
  return text;
}

std::string LineToBytesLossy(const QString& line) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(line.size()));
  for (char16_t c : Utf16View(line)) {
    std::optional<unsigned char> b = UnicodeToCp1252(c);
    bytes.push_back(b ? static_cast<char>(*b) : '?');
  }
  return bytes;
}

namespace {

[[noreturn]] void ThrowUnencodable(qsizetype index, const QString& line, size_t bad) {
  // A character outside the Basic Multilingual Plane is a surrogate pair: name all of it.
  const qsizetype at = static_cast<qsizetype>(bad);
  const QString ch = line.mid(at, line[at].isHighSurrogate() ? 2 : 1);
  throw PlatformError(
      QStringLiteral("The script cannot be saved: line %1 holds the character \"%2\" "
                     "(U+%3), which a script file (Windows-1252) cannot store.\n\n"
                     "Nothing was written. Please replace the character and save again.")
          .arg(index + 1)
          .arg(ch)
          .arg(QString::number(ch.toUcs4().value(0), 16).toUpper(), 4, QLatin1Char('0')));
}

}  // namespace

std::vector<std::string> LinesToBytes(const QStringList& lines) {
  std::vector<std::string> out(static_cast<size_t>(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    std::optional<size_t> bad = Cp1252Encode(Utf16View(lines[i]), out[static_cast<size_t>(i)]);
    if (bad) ThrowUnencodable(i, lines[i], *bad);
  }
  return out;
}

ScriptBytes LinesToByteBlock(const QStringList& lines) {
  ScriptBytes block;
  size_t size = 0;
  for (const QString& line : lines) size += static_cast<size_t>(line.size());
  block.bytes.resize(size);
  block.ends.reserve(static_cast<size_t>(lines.size()));
  size_t at = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    std::optional<size_t> bad = Cp1252EncodeTo(Utf16View(lines[i]), block.bytes.data() + at);
    if (bad) ThrowUnencodable(i, lines[i], *bad);
    at += static_cast<size_t>(lines[i].size());
    block.ends.push_back(at);
  }
  return block;
}
