#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

// A file's bytes; empty when it cannot be read.
inline QByteArray ReadBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

#ifdef VX_FIXTURES
// The lines of a file of tests/fixtures, read as Latin-1 (the fixtures are ASCII).
inline QStringList FixtureLines(const char* name) {
  QStringList lines =
      QString::fromLatin1(ReadBytes(QStringLiteral(VX_FIXTURES "/") + QLatin1String(name)))
          .split(QLatin1Char('\n'));
  lines.removeLast();  // after the last line end
  return lines;
}
#endif

// The child of that type and objectName; the test ends at once when there is none.
template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child %s", name);
  return child;
}
