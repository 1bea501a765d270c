#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/PlatformError.h"

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::Load() {
  m_sections.clear();
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  Section* current = nullptr;
  while (!file.atEnd()) {
    QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      m_sections.push_back({line.mid(1, line.size() - 2), {}});
      current = &m_sections.back();
      continue;
    }
    qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || current == nullptr) continue;
    current->entries.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
  }
}

void IniFile::Save() const {
  QDir().mkpath(QFileInfo(m_path).absolutePath());
  QSaveFile file(m_path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
    throw PlatformError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
  }
  for (const Section& s : m_sections) {
    file.write("[" + s.name.toUtf8() + "]\n");
    for (const auto& [key, value] : s.entries)
      file.write(key.toUtf8() + "=" + value.toUtf8() + "\n");
    file.write("\n");
  }
  if (!file.commit()) {
    throw PlatformError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
  }
}

const IniFile::Section* IniFile::Find(const QString& section) const {
  for (const Section& s : m_sections) {
    if (s.name.compare(section, Qt::CaseInsensitive) == 0) return &s;
  }
  return nullptr;
}

QString IniFile::Value(const QString& section, const QString& key, const QString& fallback) const {
  if (const Section* s = Find(section)) {
    for (const auto& [k, v] : s->entries) {
      if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    }
  }
  return fallback;
}

bool IniFile::Contains(const QString& section, const QString& key) const {
  if (const Section* s = Find(section)) {
    for (const auto& entry : s->entries) {
      if (entry.first.compare(key, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

bool IniFile::SetValue(const QString& section, const QString& key, const QString& value) {
  for (const QChar c : value) {
    const char16_t u = c.unicode();
    if (u == u'\r' || u == u'\n' || u == u'\0' || u == 0x85 || u == 0x2028 || u == 0x2029) {
      return false;
    }
  }
  Section* s = const_cast<Section*>(Find(section));
  if (s == nullptr) {
    m_sections.push_back({section, {}});
    s = &m_sections.back();
  }
  for (auto& [k, v] : s->entries) {
    if (k.compare(key, Qt::CaseInsensitive) == 0) {
      v = value;
      return true;
    }
  }
  s->entries.emplace_back(key, value);
  return true;
}

void IniFile::Remove(const QString& section, const QString& key) {
  Section* s = const_cast<Section*>(Find(section));
  if (s == nullptr) return;
  std::erase_if(s->entries, [&key](const auto& entry) {
    return entry.first.compare(key, Qt::CaseInsensitive) == 0;
  });
}
