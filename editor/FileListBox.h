#pragma once

#include <QListWidget>

class QFileSystemWatcher;

// The files of one folder that match a mask, sorted by name, with their icons. The list follows
// its folder as other programs add or remove files, keeping the selection. Re-reading the folder
// never raises the selection signal; selecting a path does.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  QString Folder() const { return m_folder; }
  void SetFolder(const QString& folder);
  void SetMask(const QString& mask);
  void Reread();
  // Full path of the selected file; empty when nothing is selected.
  QString SelectedPath() const;
  // Points the list at the path's folder, re-reads it and selects the file (nothing when absent
  // or empty; an empty path re-reads the current folder).
  void SelectPath(const QString& path);

 signals:
  void selectionChangedByUser();

 private:
  void Watch();

  QFileSystemWatcher* m_watcher = nullptr;
  QString m_folder;
  QString m_mask = QStringLiteral("*");
};
