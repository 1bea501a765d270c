#include "editor/ScriptText.h"

#include "platform/PlatformError.h"
#include "std/CodePage1252.h"

QString LineFromBytes(std::string_view line) {
  return QString::fromStdU16String(Cp1252Decode(line));
}

QString TextFromBytes(const std::vector<std::string>& lines) {
  size_t size = lines.empty() ? 0 : lines.size() - 1;
  for (const std::string& line : lines) size += line.size();
  QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
  QChar* out = text.data();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) *out++ = QLatin1Char('\n');
    for (char b : lines[i]) *out++ = QChar(Cp1252ToUnicode(static_cast<unsigned char>(b)));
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
