#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "editor/ScriptDocument.h"
#include "tests/support/TestFiles.h"

// The document's file watch and its recovery file, without a window.
class ScriptDocumentTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir m_dir;
  QString Path(const QString& name) const { return m_dir.filePath(name); }
  // The recovery files as an editor that is gone left them: the owner's number made that of a
  // process that ended.
  static void OwnedByAnEndedEditor(const QString& folder) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.about")})) {
      QFile f(QDir(folder).filePath(name));
      QVERIFY(f.open(QIODevice::ReadOnly));
      QList<QByteArray> fields = f.readAll().split('\n');
      f.close();
      fields[0] = QByteArray::number(child);
      WriteBytes(f.fileName(), fields.join('\n'));
    }
  }

 private slots:
  void anotherProgramsWriteReplacementOrRemovalIsSeen() {
    const QString path = Path(QStringLiteral("a.ftp"));
    WriteBytes(path, "connect\r\n");
    ScriptDocument doc(Path(QStringLiteral("recovery")));
    QSignalSpy changed(&doc, &ScriptDocument::changedOnDisk);
    doc.Attach(path);
    QVERIFY(!doc.DiffersOnDisk());

    // Written in place, with the same size.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write("CONNECT\r\n");
    f.close();
    QTRY_COMPARE(changed.count(), 1);
    QVERIFY(doc.DiffersOnDisk() && !doc.GoneFromDisk());
    doc.AcceptDiskState();
    QVERIFY(!doc.DiffersOnDisk());

    // Replaced by a rename, as editors save; then the replaced file is still watched.
    WriteBytes(Path(QStringLiteral("new")), "get \"x\"\r\n");
    QVERIFY(::rename(qPrintable(Path(QStringLiteral("new"))), qPrintable(path)) == 0);
    QTRY_COMPARE(changed.count(), 2);
    doc.AcceptDiskState();
    QTest::qWait(200);
    WriteBytes(path, "disconnect\r\n");
    QTRY_COMPARE(changed.count(), 3);

    // Gone.
    doc.AcceptDiskState();
    QVERIFY(QFile::remove(path));
    QTRY_COMPARE(changed.count(), 4);
    QVERIFY(doc.GoneFromDisk());
    // An unnamed document has no file to differ from.
    doc.Attach(QString());
    QVERIFY(!doc.DiffersOnDisk() && !doc.GoneFromDisk());
  }

  void unsavedTextIsKeptScrambledOfferedOnceItsEditorIsGoneAndDropped() {
    const QString folder = Path(QStringLiteral("kept"));
    const QString script = Path(QStringLiteral("b.ftp"));
    WriteBytes(script, "connect\r\n");
    ScriptDocument doc(folder, 50);
    doc.Attach(script);
    const QStringList lines{QStringLiteral("connect"), QStringLiteral("Password=\"s3cret\""),
                            QStringLiteral("get \"caf\u00e9\"")};
    int asked = 0;
    doc.Edited([&] {
      ++asked;
      return lines;
    });
    doc.Edited([&] {
      ++asked;
      return lines;
    });
    QTRY_COMPARE(QDir(folder).entryList({QStringLiteral("*.ftp")}).size(), 1);
    QCOMPARE(asked, 1);  // one write for the edits within the delay
    const QString kept =
        QDir(folder).filePath(QDir(folder).entryList({QStringLiteral("*.ftp")})[0]);
    QVERIFY(!ReadBytes(kept).contains("s3cret"));
    QCOMPARE(ReadBytes(script), QByteArray("connect\r\n"));  // never into the script
    // The folder and each file in it are the owner's alone.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
      QCOMPARE(file.permissions() & 0x0077, QFileDevice::Permissions());
    }
    // The editor that keeps it is running: nothing to offer.
    QVERIFY(ScriptDocument::FindRecoveries(folder).empty());

    OwnedByAnEndedEditor(folder);
    std::vector<RecoveredText> found = ScriptDocument::FindRecoveries(folder);
    QCOMPARE(found.size(), size_t{1});
    QCOMPARE(found[0].scriptPath, script);
    QCOMPARE(found[0].lines, lines);
    QVERIFY(ScriptDocument::FindRecoveries(folder, Path(QStringLiteral("other.ftp"))).empty());
    QCOMPARE(ScriptDocument::FindRecoveries(folder, script).size(), size_t{1});
    ScriptDocument::RemoveRecovery(found[0]);
    QVERIFY(QDir(folder).isEmpty());

    // A save or a discard drops what the document kept.
    doc.Edited([&] { return lines; });
    doc.WriteRecoveryNow();
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    doc.DropRecovery();
    QVERIFY(QDir(folder).isEmpty());
  }

  void theChangedStateKeepsTheTextFromItsSourceUntilItIsUnchanged() {
    const QString folder = Path(QStringLiteral("state"));
    ScriptDocument doc(folder, 50);
    doc.Attach(Path(QStringLiteral("c.ftp")));
    // Without a source, a changed document has nothing to keep.
    doc.SetChanged(true);
    QVERIFY(doc.IsChanged());
    QTest::qWait(150);
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

    QStringList text{QStringLiteral("connect")};
    doc.SetTextSource([&text] { return text; });
    doc.SetChanged(true);
    text << QStringLiteral("disconnect");  // read when it is written, not when it changed
    QTRY_COMPARE(QDir(folder).entryList({QStringLiteral("*.ftp")}).size(), 1);
    const QString kept =
        QDir(folder).filePath(QDir(folder).entryList({QStringLiteral("*.ftp")})[0]);
    QCOMPARE(ReadBytes(kept), QByteArray("connect\r\ndisconnect\r\n"));
    doc.SetChanged(false);
    QVERIFY(!doc.IsChanged());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
  }

  void craftedRecoveryFilesAreSkippedOrReadSafely() {
    const QString folder = Path(QStringLiteral("crafted"));
    QVERIFY(QDir().mkpath(folder));
    const auto place = [&folder](const QString& base, const QByteArray& about,
                                 const QByteArray& text) {
      WriteBytes(QDir(folder).filePath(base + QStringLiteral(".about")), about);
      WriteBytes(QDir(folder).filePath(base + QStringLiteral(".ftp")), text);
    };
    place(QStringLiteral("short"), "12\n", "x\r\n");  // too few fields: skipped
    // Longer than any such file: read no further than 64 KB, it has too few fields.
    place(QStringLiteral("huge"), QByteArray(200000, '9') + "\n/x\n/s/h.ftp\n", "get\r\n");
    place(QStringLiteral("nonumber"), "abc\n/x\n/s/a.ftp\n", "get\r\n");
    place(QStringLiteral("binary"), QByteArray("-5\n\x01\xff\n\xfe/s/b.ftp\n"), "");
    place(QStringLiteral("notext"), "-1\n/x\n/s/c.ftp\n", "");
    QFile::remove(QDir(folder).filePath(QStringLiteral("notext.ftp")));  // its text is gone
    const std::vector<RecoveredText> found = ScriptDocument::FindRecoveries(folder);
    // A number that is no running editor's is an ended one's: those with their text are offered;
    // one without its text, or with too few fields, is not.
    QStringList named;
    for (const RecoveredText& r : found) named << QFileInfo(r.scriptPath).fileName();
    named.sort();
    QCOMPARE(named, (QStringList{QStringLiteral("a.ftp"), QStringLiteral("b.ftp")}));
    for (const RecoveredText& r : found) {
      if (r.scriptPath == QStringLiteral("/s/a.ftp")) {
        QCOMPARE(r.lines, QStringList{QStringLiteral("get")});
      }
    }
  }
};

QTEST_MAIN(ScriptDocumentTest)
#include "ScriptDocumentTest.moc"
