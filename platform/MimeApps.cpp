#include "platform/MimeApps.h"

#include <QList>

namespace {

constexpr char kGroup[] = "[Default Applications]";

// The file as lines without their breaks, and whether the last one had a break.
struct Lines {
  QList<QByteArray> lines;
  bool endsWithBreak = false;

  explicit Lines(const QByteArray& text) {
    if (text.isEmpty()) return;
    lines = text.split('\n');
    endsWithBreak = text.endsWith('\n');
    if (endsWithBreak) lines.removeLast();
  }
  QByteArray Text() const {
    QByteArray text = lines.join('\n');
    if (!lines.isEmpty() && endsWithBreak) text += '\n';
    return text;
  }
};

bool IsGroupLine(const QByteArray& line) { return line.trimmed().startsWith('['); }

// The key of a line, or nothing for a line without one (a blank, a comment, a group).
QByteArray KeyOf(const QByteArray& line) {
  const QByteArray trimmed = line.trimmed();
  if (trimmed.startsWith('#') || trimmed.startsWith('[')) return {};
  const qsizetype equals = trimmed.indexOf('=');
  return equals <= 0 ? QByteArray() : trimmed.left(equals).trimmed();
}

qsizetype GroupAt(const QList<QByteArray>& lines) {
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed() == kGroup) return i;
  }
  return -1;
}

// The end of the group that starts at `at`: the next group's line, or the end.
qsizetype GroupEnd(const QList<QByteArray>& lines, qsizetype at) {
  qsizetype i = at + 1;
  while (i < lines.size() && !IsGroupLine(lines[i])) ++i;
  return i;
}

// Where the type's default line is in the lines, or -1.
qsizetype DefaultAt(const QList<QByteArray>& lines, const QByteArray& mimeType) {
  const qsizetype group = GroupAt(lines);
  if (group < 0) return -1;
  const qsizetype end = GroupEnd(lines, group);
  for (qsizetype i = group + 1; i < end; ++i) {
    if (KeyOf(lines[i]) == mimeType) return i;
  }
  return -1;
}

QList<QByteArray> Applications(const QByteArray& line) {
  QList<QByteArray> apps;
  const QByteArray value = line.mid(line.indexOf('=') + 1);
  for (const QByteArray& app : value.split(';')) {
    if (!app.trimmed().isEmpty()) apps << app.trimmed();
  }
  return apps;
}

}  // namespace

std::optional<QByteArray> DefaultApplicationLine(const QByteArray& mimeApps,
                                                 const QByteArray& mimeType) {
  const Lines file(mimeApps);
  const qsizetype at = DefaultAt(file.lines, mimeType);
  if (at < 0) return std::nullopt;
  return file.lines[at];
}

bool NamesApplication(const QByteArray& line, const QByteArray& desktopFile) {
  return Applications(line).contains(desktopFile);
}

QByteArray WithoutApplication(const QByteArray& line, const QByteArray& desktopFile) {
  QList<QByteArray> apps = Applications(line);
  apps.removeAll(desktopFile);
  if (apps.isEmpty()) return {};
  return KeyOf(line) + '=' + apps.join(';') + ';';
}

QByteArray WithDefaultLine(const QByteArray& mimeApps, const QByteArray& mimeType,
                           const QByteArray& line) {
  Lines file(mimeApps);
  if (const qsizetype at = DefaultAt(file.lines, mimeType); at >= 0) {
    file.lines[at] = line;
    return file.Text();
  }
  const qsizetype group = GroupAt(file.lines);
  if (group < 0) {
    if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty()) file.lines << QByteArray();
    file.lines << kGroup << line;
    file.endsWithBreak = true;
    return file.Text();
  }
  // After the group's last key, before the blank lines that end it.
  qsizetype i = GroupEnd(file.lines, group);
  if (i == file.lines.size()) file.endsWithBreak = true;
  while (i > group + 1 && file.lines[i - 1].trimmed().isEmpty()) --i;
  file.lines.insert(i, line);
  return file.Text();
}

QByteArray WithoutDefaultLine(const QByteArray& mimeApps, const QByteArray& mimeType) {
  Lines file(mimeApps);
  const qsizetype at = DefaultAt(file.lines, mimeType);
  if (at < 0) return mimeApps;
  file.lines.removeAt(at);
  const qsizetype group = GroupAt(file.lines);
  const qsizetype end = GroupEnd(file.lines, group);
  for (qsizetype i = group + 1; i < end; ++i) {
    if (!file.lines[i].trimmed().isEmpty()) return file.Text();
  }
  qsizetype from = group;
  if (end == file.lines.size()) {
    while (from > 0 && file.lines[from - 1].trimmed().isEmpty()) --from;
  }
  file.lines.remove(from, end - from);
  return file.Text();
}

bool IsBlankText(const QByteArray& text) { return text.trimmed().isEmpty(); }
