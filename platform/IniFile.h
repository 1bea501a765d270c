#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// An ini file as the program's form storage writes it: "[Section]" headers and "Key=Value" lines,
// values stored exactly as given (no quoting), sections and keys kept in their order. Saving
// writes a temporary file and renames it over the old one.
class IniFile {
 public:
  explicit IniFile(QString path);
  const QString& Path() const { return m_path; }

  // Reads the file; a missing file is an empty one.
  void Load();
  // Throws PlatformError when the file cannot be written.
  void Save() const;

  QString Value(const QString& section, const QString& key, const QString& fallback = {}) const;
  bool Contains(const QString& section, const QString& key) const;
  // A value holding a line break (CR, LF, NEL, U+2028, U+2029) or NUL is refused, the key keeping
  // what it held: it would come back cut at the break, the rest read as a line of its own.
  // Returns whether the value was taken.
  bool SetValue(const QString& section, const QString& key, const QString& value);
  // Removes the key; nothing happens when it is absent.
  void Remove(const QString& section, const QString& key);

 private:
  struct Section {
    QString name;
    std::vector<std::pair<QString, QString>> entries;
  };
  const Section* Find(const QString& section) const;

  QString m_path;
  std::vector<Section> m_sections;
};
