#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

// What tells one state of a file from another: another program's write, an atomic replacement
// (a new inode), a rename or a deletion all change it.
struct FileIdentity {
  bool exists = false;
  qint64 size = 0;
  qint64 modifiedNs = 0;
  quint64 inode = 0;
  quint64 device = 0;

  static FileIdentity Of(const QString& path);
  bool operator==(const FileIdentity&) const = default;
};

// Unsaved text kept for a document in case the editor ends without saving it (a crash, a kill,
// a power cut): the script's path (empty for an unnamed document) and its lines.
struct RecoveredText {
  QString scriptPath;
  QStringList lines;
  QString file;  // the recovery file
};

// The document the editor shows, without its widgets: the file it belongs to, that file's
// identity when it was last read or written, and a watch that tells when another program changed,
// replaced or removed it. It also keeps the document's recovery file: its unsaved text written, a
// few seconds after an edit, to a folder of the user's data (never into the script), with its
// passwords scrambled as the script would have them.
class ScriptDocument : public QObject {
  Q_OBJECT

 public:
  // `recoveryFolder`: where the recovery files lie; `delayMs`: how long after an edit the text
  // is written there.
  explicit ScriptDocument(QString recoveryFolder, int delayMs = 10000, QObject* parent = nullptr);
  ~ScriptDocument() override;

  const QString& Path() const { return m_path; }
  const QString& RecoveryFolder() const { return m_recoveryFolder; }
  // The document belongs to `path`, whose text it holds as the file is now (just read or
  // written); empty for an unnamed document.
  void Attach(const QString& path);
  // Another program's change was seen and the user chose to keep the document's text: that
  // change is not reported again, but a save still asks before it replaces that version.
  void AcceptDiskState() {
    m_known = FileIdentity::Of(m_path);
    m_reported = false;
    m_otherVersionKept = m_known.exists;
  }
  // Whether the file is no longer what the document last read or wrote.
  bool DiffersOnDisk() const;
  // Whether writing the document would replace a version of the file that it does not hold:
  // another program's change, seen or not yet.
  bool SaveReplacesAnotherVersion() const { return m_otherVersionKept || DiffersOnDisk(); }
  // Whether the file the document was read from or written to has gone (deleted or renamed).
  bool GoneFromDisk() const;

  // Whether the text shown differs from what the file holds (or, unnamed, was typed at all).
  bool IsChanged() const { return m_changed; }
  // Changed: the text is kept in the recovery file after the delay, read from the text source;
  // unchanged (saved, read again or discarded): the recovery file goes.
  void SetChanged(bool changed);
  // Where the text for the recovery file is read: the editor's lines.
  void SetTextSource(std::function<QStringList()> lines) { m_textSource = std::move(lines); }

  // An edit was made: the text is kept in the recovery file after the delay, from `lines()`.
  void Edited(std::function<QStringList()> lines);
  // Writes the recovery file now, when an edit is waiting.
  void WriteRecoveryNow();
  // The document's text is saved or discarded: its recovery file goes.
  void DropRecovery();

  // The recovery files that no running editor keeps, for `scriptPath` only when given.
  static std::vector<RecoveredText> FindRecoveries(const QString& folder,
                                                   const std::optional<QString>& scriptPath = {});
  static void RemoveRecovery(const RecoveredText& recovery);

 signals:
  // The file changed, was replaced or went away behind the document's back.
  void changedOnDisk();

 private:
  void Watch();
  void FileEvent();
  QString RecoveryBase() const;

  QString m_recoveryFolder;
  QString m_path;
  FileIdentity m_known;
  QFileSystemWatcher m_watcher;
  QTimer m_recoveryTimer;
  QTimer m_settle;  // a burst of events from one write is looked at once
  std::function<QStringList()> m_lines;
  std::function<QStringList()> m_textSource;
  bool m_changed = false;
  QString m_recoveryWrittenFor;     // the base of the recovery file written last
  bool m_reported = false;          // the present difference was reported already
  bool m_otherVersionKept = false;  // the file holds another program's version, seen and kept
};
