#include "editor/FileListBox.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSignalBlocker>
#include <algorithm>

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  connect(this, &QListWidget::itemSelectionChanged, this, &FileListBox::selectionChangedByUser);
  m_watcher = new QFileSystemWatcher(this);
  connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
    const bool watchedBefore = m_watcher->directories().contains(m_folder);
    Watch();
    // The folder's own change, or the folder gone or back (told by the folders around it).
    if (path == m_folder || watchedBefore != m_watcher->directories().contains(m_folder)) {
      Reread();
    }
  });
}

void FileListBox::Watch() {
  QStringList wanted;
  if (!m_folder.isEmpty()) {
    const QFileInfo folder(m_folder);
    if (folder.isDir()) wanted << m_folder;
    // A watch ends with its folder: the nearest folder above tells when it is made again.
    QString above = folder.absolutePath();
    while (!QFileInfo(above).isDir() && above != QDir::rootPath()) {
      above = QFileInfo(above).absolutePath();
    }
    wanted << above;
    // A folder reached through a link: the place of the folder it points to, likewise.
    if (folder.isSymLink()) wanted << QFileInfo(folder.symLinkTarget()).absolutePath();
  }
  wanted.removeDuplicates();
  QStringList watched = m_watcher->directories();
  std::sort(wanted.begin(), wanted.end());
  std::sort(watched.begin(), watched.end());
  if (wanted == watched) return;
  if (!watched.isEmpty()) m_watcher->removePaths(watched);
  if (!wanted.isEmpty()) m_watcher->addPaths(wanted);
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
  Watch();  // F5 mends a watch too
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
