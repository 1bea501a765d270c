#include "editor/FileListBox.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalBlocker>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::selectionChangedByUser);
  m_watcher = new QFileSystemWatcher(this);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { Reread(); });
}

void FileListBox::Watch() {
  if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
  if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir()) m_watcher->addPath(m_folder);
}

void FileListBox::SetFolder(const QString& folder) {
  m_folder = QDir::cleanPath(QDir(folder).absolutePath());
  Watch();
  Reread();
}

void FileListBox::SetMask(const QString& mask) {
  m_mask = mask;
  Reread();
}

void FileListBox::Reread() {
  QSignalBlocker blocker(this);
  const QString selected = SelectedPath();
  clear();
  if (m_folder.isEmpty()) return;
  static const QFileIconProvider icons;
  const QFileInfoList files = QDir(m_folder).entryInfoList({m_mask}, QDir::Files | QDir::Hidden,
                                                           QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& file : files) {
    auto* item = new QListWidgetItem(icons.icon(file), file.fileName(), this);
    if (file.absoluteFilePath() == selected) setCurrentItem(item);
  }
}

QString FileListBox::SelectedPath() const {
  const QList<QListWidgetItem*> items = selectedItems();
  if (items.isEmpty() || m_folder.isEmpty()) return {};
  return QDir(m_folder).filePath(items.front()->text());
}

void FileListBox::SelectPath(const QString& path) {
  if (path.isEmpty()) {
    Reread();
    clearSelection();
    return;
  }
  QFileInfo info(path);
  {
    QSignalBlocker blocker(this);
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (folder != m_folder) {
      m_folder = folder;
      Watch();
    }
    Reread();
  }
  const QList<QListWidgetItem*> found = findItems(info.fileName(), Qt::MatchExactly);
  if (found.isEmpty()) {
    clearSelection();
  } else {
    setCurrentItem(found.front());
  }
}
